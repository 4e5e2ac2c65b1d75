// The streamed completion client: one request, its progress through `onUpdate`, at most one tool turn.
import { aiSignature, executeAiTool, postAiJson } from '../core/gateway/ai';
import { reportError } from '../core/report-error';
import { useDailyAppState } from '../core/store/initialize';
import { useSharedState } from '../core/store/shared';
import { buildClientToolSet } from './client-tools';
import { createEventStreamParser } from './event-stream';
import { inlineImages } from './inline-images';
import { readStreamMessage } from './stream-message';
import { DOING_THE_THING, setToolCallingName } from './tool-calling-name';
import { mergeToolCallChunks } from './tool-calls';
import type { ChatMessage, OnUpdate, StreamChoice, ToolCall, ToolDefinition } from '../core/model/ai-types';

export const COMPLETE_PATH = '/halvorn-ai/complete';
export const FAILED_TOOL_RESULT = { result: 'Failed to process' } as const;

interface Request {
  query: string;
  onUpdate: OnUpdate;
  context: ChatMessage[];
  tools: ToolDefinition[];
  queryType: string;
  responseFormat: unknown;
  /** The conversation the request belongs to, handed to the tools it runs; empty when none. */
  chatId: string;
}

/** The names of the tools a request offers the model. */
export function offeredToolNames(tools: readonly ToolDefinition[]): Set<string> {
  const names = new Set<string>();
  for (const tool of tools) {
    const name = (tool as { function?: { name?: unknown } } | null)?.function?.name;
    if (typeof name === 'string' && name) names.add(name);
  }
  return names;
}

/** Ends a request after its "error" has been reported. */
class StreamFailure extends Error {}

function isEmpty(tool: unknown): boolean {
  return tool === null || tool === undefined || (typeof tool === 'object' && Object.keys(tool).length === 0);
}

async function requestBody(request: Request): Promise<Record<string, unknown>> {
  const body: Record<string, unknown> = {
    query: request.query,
    queryType: request.queryType,
    tools: request.tools.filter((tool) => !isEmpty(tool)),
    options: { retry: 0, signature: aiSignature() },
    context: await inlineImages(request.context),
  };
  const format = request.responseFormat;
  if (format !== null && typeof format === 'object') body.responseFormat = format;
  return body;
}

function currentStream() {
  return useSharedState<AbortController | null>('aiCurrentStream', () => null);
}

function failed(request: Request, text: unknown = '', data?: unknown): never {
  request.onUpdate(text, 'error', data);
  throw new StreamFailure();
}

/** One stream, read to its "[DONE]"; tool-call chunks go to `toolChunks`, text to "loading". */
async function runStream(request: Request, toolChunks: StreamChoice[] | null): Promise<void> {
  const body = await requestBody(request);
  // A newer request replaces this one as the page's current stream; this one still runs to its end.
  const stream = new AbortController();
  currentStream().value = stream;
  request.onUpdate('', 'start');
  let response: Response;
  try {
    response = await postAiJson(COMPLETE_PATH, body, { signal: stream.signal });
  } catch (error) {
    console.error(error);
    return failed(request);
  }
  if (response.status !== 200 || !response.body) {
    await response.body?.cancel().catch(() => {});
    return failed(request);
  }
  let finished = false;
  let errorChunk: Record<string, unknown> | null = null;
  const parser = createEventStreamParser((event) => {
    if (finished || errorChunk || event.type !== 'message') return;
    try {
      const message = readStreamMessage(event.data);
      if (message.kind === 'done') finished = true;
      else if (message.kind === 'error') errorChunk = message.error;
      else if (message.kind === 'tool_calls') toolChunks?.push(message.choice);
      else if (message.kind === 'content') request.onUpdate(message.text, 'loading', message.delta);
    } catch (error) {
      reportError(error);
    }
  });
  const reader = response.body.getReader();
  try {
    while (!finished && !errorChunk) {
      const { done, value } = await reader.read();
      if (done) break;
      parser.push(value);
    }
  } catch (error) {
    console.error(error);
    return failed(request);
  } finally {
    await reader.cancel().catch(() => {});
  }
  if (errorChunk) return failed(request, errorChunk, errorChunk);
  // A body that ends without "[DONE]" would otherwise leave the request open for ever.
  if (!finished) {
    console.error('The completion stream ended without [DONE]');
    return failed(request);
  }
}

async function runTool(request: Request, name: string, args: Record<string, unknown>): Promise<unknown> {
  const organizationId = useDailyAppState().value.actual.activeOrganization?.id ?? null;
  if (organizationId) {
    const tools = await buildClientToolSet();
    const tool = Object.prototype.hasOwnProperty.call(tools, name) ? tools[name] : undefined;
    if (typeof tool === 'function') {
      // A model (or text it was fed) may name any tool; the page runs only what this request offered.
      if (!offeredToolNames(request.tools).has(name)) {
        console.error(`The model asked for the tool ${name}, which this request did not offer`);
        return { ...FAILED_TOOL_RESULT };
      }
      return await tool(args, { chatId: request.chatId });
    }
  }
  setToolCallingName(DOING_THE_THING);
  try {
    const reply = await executeAiTool({ toolId: name, args, organizationId });
    setToolCallingName(null);
    return typeof reply.data === 'string' ? reply.data : JSON.stringify(reply.data);
  } catch (error) {
    reportError(error);
    setToolCallingName(null);
    return { ...FAILED_TOOL_RESULT };
  }
}

function parsedArguments(call: ToolCall): Record<string, unknown> {
  try {
    const args = JSON.parse(call.function.arguments) as unknown;
    return args !== null && typeof args === 'object' && !Array.isArray(args) ? (args as Record<string, unknown>) : {};
  } catch (error) {
    console.error(error);
    return {};
  }
}

function mergedCalls(chunks: readonly StreamChoice[]): ToolCall[] {
  try {
    return mergeToolCallChunks(chunks);
  } catch (error) {
    console.error(error);
    return [];
  }
}

async function toolTurn(request: Request, calls: ToolCall[]): Promise<void> {
  const { context, onUpdate } = request;
  const last = context[context.length - 1];
  let assistant: ChatMessage;
  if (last?.role === 'assistant') {
    last.tool_calls = calls;
    assistant = last;
  } else {
    assistant = { role: 'assistant', content: null, tool_calls: calls };
    context.push(assistant);
  }
  onUpdate('', 'awaiting_tool_calls', assistant);
  const answers: ChatMessage[] = [];
  for (const call of calls) {
    const result = await runTool(request, call.function.name, parsedArguments(call));
    const answer: ChatMessage = {
      role: 'tool',
      name: call.function.name,
      tool_call_id: call.id,
      content: JSON.stringify(result),
    };
    context.push(answer);
    answers.push(answer);
  }
  onUpdate('', 'tool_calls', answers, context);
  // One tool turn per request: what the second stream asks for is not run.
  await runStream(request, null);
}

export async function startStreaming(
  query: string,
  onUpdate: OnUpdate,
  context: ChatMessage[] = [],
  tools: ToolDefinition[] = [],
  queryType = 'auto',
  responseFormat: unknown = null,
  chatId = '',
): Promise<void> {
  const request: Request = { query, onUpdate, context, tools, queryType, responseFormat, chatId };
  try {
    const toolChunks: StreamChoice[] = [];
    await runStream(request, toolChunks);
    const calls = toolChunks.length > 0 ? mergedCalls(toolChunks) : [];
    if (calls.length > 0) await toolTurn(request, calls);
    onUpdate('', 'done', {}, context);
  } catch (error) {
    console.error(error instanceof StreamFailure ? 'The completion request failed' : error);
    onUpdate('', 'error');
  }
}

/** The same request awaited as one text; rejects with the text collected before the first "error". */
export function asyncAIQuery(
  query: string,
  context: ChatMessage[] = [],
  tools: ToolDefinition[] = [],
  queryType = 'auto',
  responseFormat: unknown = null,
): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    void startStreaming(
      query,
      (chunk, state) => {
        if (state === 'loading') text += typeof chunk === 'string' ? chunk : '';
        else if (state === 'done') resolve(text);
        else if (state === 'error') reject(text);
      },
      context,
      tools,
      queryType,
      responseFormat,
    );
  });
}

export function useAIStream() {
  return { startStreaming, asyncAIQuery };
}
