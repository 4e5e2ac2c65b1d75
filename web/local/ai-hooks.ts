// Local builds only: lets the end-to-end tests ask the real request layer a question, so that the
// local AI's tool calls run through the page's own tool set. The request offers the tool the question's
// "[[tool NAME]]" marker names, as a screen offers its tools, unless the test names what it offers.
import { AVAILABLE_TOOLS } from '../ai/tools/names';
import { startStreaming } from '../ai/useAIStream';
import type { ChatMessage, StreamState, ToolDefinition } from '../core/model/ai-types';

export interface AskResult {
  states: StreamState[];
  text: string;
  context: ChatMessage[];
}

declare global {
  interface Window {
    __OSTRELLE_AI__?: { ask(question: string, offer?: string[]): Promise<AskResult> };
  }
}

export function exposeAiTestHooks(): void {
  window.__OSTRELLE_AI__ = {
    ask: async (question, offer) => {
      const names = offer ?? [/\[\[tool ([A-Za-z0-9_]+)/.exec(question)?.[1] ?? ''];
      const definitions = AVAILABLE_TOOLS as Record<string, ToolDefinition | undefined>;
      const tools = names.map((name) => definitions[name]).filter((tool): tool is ToolDefinition => !!tool);
      const context: ChatMessage[] = [{ role: 'user', content: question }];
      const states: StreamState[] = [];
      let text = '';
      await startStreaming(
        question,
        (chunk, state) => {
          states.push(state);
          if (state === 'loading' && typeof chunk === 'string') text += chunk;
        },
        context,
        tools,
      );
      return { states, text, context: JSON.parse(JSON.stringify(context)) as ChatMessage[] };
    },
  };
}
