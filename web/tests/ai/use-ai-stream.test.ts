// The completion client against a real HTTP server: progress states, the request body, the one tool
// turn, and every way a request fails.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { asyncAIQuery, FAILED_TOOL_RESULT, startStreaming } from '../../ai/useAIStream';
import { useClientToolSetForTests } from '../../ai/client-tools';
import { setToolCallingName, useToolCallingName } from '../../ai/tool-calling-name';
import { requestDataStream } from '../../core/gateway/text-stream';
import type { ChatMessage, StreamState, ToolDefinition } from '../../core/model/ai-types';
import { useAiToolClientForTests } from '../../core/gateway/ai';
import { useDailyAppState } from '../../core/store/initialize';
import { delta, sse, startScriptedAiServer, type ScriptedAiServer } from './scripted-ai-server';

let server: ScriptedAiServer;

beforeAll(async () => {
  server = await startScriptedAiServer();
});
afterAll(() => server.close());

beforeEach(() => {
  server.received.length = 0;
  useDailyAppState().value.actual = {
    ...useDailyAppState().value.actual,
    ai: { target: server.url, signature: 'sig-test' },
    activeOrganization: { id: 'org-1' },
  } as never;
  useAiToolClientForTests(null);
  useClientToolSetForTests(async () => ({}));
});

type Update = [unknown, StreamState, unknown?, ChatMessage[]?];

const offer = (name: string): ToolDefinition => ({
  type: 'function',
  function: { name, description: name, parameters: { type: 'object', properties: {} } },
});

async function run(query = 'q', context: ChatMessage[] = [], ...rest: unknown[]): Promise<Update[]> {
  const updates: Update[] = [];
  await startStreaming(
    query,
    (text, state, data, conversation) => updates.push([text, state, data, conversation && [...conversation]]),
    context,
    ...(rest as []),
  );
  return updates;
}

const states = (updates: Update[]) => updates.map((update) => update[1]);
const sentBody = (index = 0) => JSON.parse(server.received[index]!.body) as Record<string, unknown>;

describe('startStreaming', () => {
  it('a stream of only [DONE] starts and is done; asyncAIQuery resolves with the empty text', async () => {
    server.reply({ pieces: sse('[DONE]') });
    expect(states(await run())).toEqual(['start', 'done']);
    server.reply({ pieces: sse('[DONE]') });
    await expect(asyncAIQuery('q')).resolves.toBe('');
  });

  it('reports each chunk as "loading" and collects the text', async () => {
    server.reply({
      pieces: [
        ...sse(delta({ content: 'Hel' }), delta({ role: 'assistant' }), 'x'),
        'data: {"choices":[{"delta":{"content":"lo"}}]}\n',
        '\n',
        ...sse('[DONE]'),
      ],
    });
    const updates = await run();
    expect(updates.map(([text, state]) => [text, state])).toEqual([
      ['', 'start'],
      ['Hel', 'loading'],
      ['', 'loading'],
      ['lo', 'loading'],
      ['', 'done'],
    ]);
    expect(updates[1]?.[2]).toEqual({ content: 'Hel' });
    server.reply({ pieces: sse(delta({ content: 'Hel' }), delta({ content: 'lo' }), '[DONE]') });
    await expect(asyncAIQuery('q')).resolves.toBe('Hello');
  });

  it('sends the body keys in order, drops empty tools and sends responseFormat only as an object', async () => {
    const tool = {
      type: 'function',
      function: { name: 't', description: 'd', parameters: { type: 'object', properties: {} } },
    };
    server.reply({ pieces: sse('[DONE]') });
    await run('Question', [{ role: 'user', content: 'hi' }], [tool, null, {}], 'gpt-4o-mini', { type: 'json_object' });
    server.reply({ pieces: sse('[DONE]') });
    await run('Question', [], [], 'auto', 'json_object');
    expect(server.received[0]?.path).toBe('/halvorn-ai/complete');
    expect(server.received[0]?.headers['content-type']).toBe('application/json');
    expect(Object.keys(sentBody(0))).toEqual(['query', 'queryType', 'tools', 'options', 'context', 'responseFormat']);
    expect(sentBody(0)).toMatchObject({
      query: 'Question',
      queryType: 'gpt-4o-mini',
      tools: [tool],
      options: { retry: 0, signature: 'sig-test' },
      context: [{ role: 'user', content: 'hi' }],
      responseFormat: { type: 'json_object' },
    });
    expect(Object.keys(sentBody(1))).toEqual(['query', 'queryType', 'tools', 'options', 'context']);
  });

  it("inlines image parts as data URLs in order and leaves the caller's messages alone", async () => {
    server.reply({ contentType: 'image/png', pieces: [Uint8Array.of(137, 80, 78, 71)] });
    server.reply({ pieces: sse('[DONE]') });
    const context: ChatMessage[] = [
      { role: 'system', content: 'S' },
      {
        role: 'user',
        content: [
          { type: 'text', text: 'look' },
          { type: 'image_url', image_url: { url: `${server.url}/picture.png` } },
        ],
      },
    ];
    await run('', context);
    const sent = sentBody(1).context as ChatMessage[];
    expect(sent[0]).toEqual({ role: 'system', content: 'S' });
    expect(sent[1]?.content).toEqual([
      { type: 'text', text: 'look' },
      { type: 'image_url', image_url: { url: 'data:image/png;base64,iVBORw==' } },
    ]);
    expect((context[1]?.content as { image_url?: { url: string } }[])[1]?.image_url?.url).toBe(
      `${server.url}/picture.png`,
    );
  });

  it('an image that cannot be fetched ends the request with "error" and opens no stream', async () => {
    server.reply({ status: 404, contentType: 'text/plain', pieces: ['gone'] });
    const updates = await run('', [
      { role: 'user', content: [{ type: 'image_url', image_url: { url: `${server.url}/x.png` } }] },
    ]);
    expect(states(updates)).toEqual(['error']);
    expect(server.received.map((request) => request.path)).toEqual(['/x.png']);
  });
});

describe('the tool turn', () => {
  const toolChunks = sse(
    delta({
      tool_calls: [{ index: 0, id: 'call_a', type: 'function', function: { name: 'getTeamEntries', arguments: '' } }],
    }),
    delta({ tool_calls: [{ index: 0, function: { arguments: '{"daysRange"' } }] }),
    delta({ tool_calls: [{ index: 0, function: { arguments: ':-3}' } }] }),
    delta({
      tool_calls: [{ index: 1, id: 'call_b', type: 'function', function: { name: 'localTool', arguments: '{"n":1}' } }],
    }),
    '[DONE]',
  );

  it('runs each merged call once, in order, and sends the conversation back for the answer', async () => {
    const runs: string[] = [];
    useAiToolClientForTests({
      call: async (name, data) => {
        runs.push(`${name}:${JSON.stringify(data)}`);
        return { data: 'three entries' };
      },
    });
    useClientToolSetForTests(async () => ({
      localTool: (args) => (runs.push(`local:${JSON.stringify(args)}`), { ok: true }),
    }));
    server.reply({ pieces: toolChunks });
    // The second stream asks for a tool again; it is not run.
    server.reply({
      pieces: [
        ...sse(delta({ content: 'Done.' }), delta({ tool_calls: [{ id: 'again', function: { name: 'localTool' } }] })),
        ...sse('[DONE]'),
      ],
    });
    const context: ChatMessage[] = [{ role: 'user', content: 'What did the team do?' }];
    const updates = await run('', context, [offer('localTool')]);
    expect(states(updates)).toEqual(['start', 'awaiting_tool_calls', 'tool_calls', 'start', 'loading', 'done']);
    expect(runs).toEqual([
      'executeAiTool:{"toolId":"getTeamEntries","args":{"daysRange":-3},"organizationId":"org-1"}',
      'local:{"n":1}',
    ]);
    const second = sentBody(1).context as ChatMessage[];
    expect(second).toEqual([
      { role: 'user', content: 'What did the team do?' },
      {
        role: 'assistant',
        content: null,
        tool_calls: [
          {
            id: 'call_a',
            type: 'function',
            function: { name: 'getTeamEntries', arguments: '{\n  "daysRange": -3\n}' },
          },
          { id: 'call_b', type: 'function', function: { name: 'localTool', arguments: '{\n  "n": 1\n}' } },
        ],
      },
      { role: 'tool', name: 'getTeamEntries', tool_call_id: 'call_a', content: '"three entries"' },
      { role: 'tool', name: 'localTool', tool_call_id: 'call_b', content: '{"ok":true}' },
    ]);
    // The caller's list now holds the whole conversation, and "done" hands it back.
    expect(context).toEqual(second);
    expect(updates.at(-1)?.[3]).toEqual(second);
    expect(updates[2]?.[2]).toEqual(second.slice(2));
  });

  it('runs a tool of its own set only when the request offered it, and hands it the chat id', async () => {
    const runs: string[] = [];
    useClientToolSetForTests(async () => ({
      localTool: (args, request) => (runs.push(`local:${JSON.stringify(args)}:${request?.chatId ?? ''}`), 'ran'),
    }));
    const cases: Array<[string, ToolDefinition[], string[], string]> = [
      ['offered nothing', [], [], JSON.stringify(FAILED_TOOL_RESULT)],
      ['offered another tool', [offer('otherTool')], [], JSON.stringify(FAILED_TOOL_RESULT)],
      ['offered it', [offer('otherTool'), offer('localTool')], ['local:{"n":1}:chat-7'], '"ran"'],
    ];
    for (const [name, tools, expectedRuns, answer] of cases) {
      runs.length = 0;
      server.reply({
        pieces: sse(
          delta({
            tool_calls: [
              { index: 0, id: 'call_b', type: 'function', function: { name: 'localTool', arguments: '{"n":1}' } },
            ],
          }),
          '[DONE]',
        ),
      });
      server.reply({ pieces: sse('[DONE]') });
      const context: ChatMessage[] = [{ role: 'user', content: 'Please [[tool localTool {"n":1}]]' }];
      const updates = await run('', context, tools, 'auto', null, 'chat-7');
      expect(states(updates), name).toEqual(['start', 'awaiting_tool_calls', 'tool_calls', 'start', 'done']);
      expect(runs, name).toEqual(expectedRuns);
      expect(context.at(-1)?.content, name).toBe(answer);
    }
  });

  it('a service tool that fails answers "Failed to process" and the indicator is cleared', async () => {
    const shown: (string | null)[] = [];
    const { toolCallingName } = useToolCallingName();
    useAiToolClientForTests({
      call: async () => {
        shown.push(toolCallingName.value);
        throw new Error('permission-denied');
      },
    });
    server.reply({ pieces: toolChunks });
    server.reply({ pieces: sse('[DONE]') });
    await run('', []);
    // No client-side tool is registered, so both calls go to the service, and both fail.
    expect(shown).toEqual(['Doing the thing', 'Doing the thing']);
    expect(toolCallingName.value).toBeNull();
    const tools = (sentBody(1).context as ChatMessage[]).filter((message) => message.role === 'tool');
    expect(tools.map((message) => message.content)).toEqual(Array(2).fill('{"result":"Failed to process"}'));
  });

  it('without an active organization every tool goes to the service', async () => {
    useDailyAppState().value.actual = { ...useDailyAppState().value.actual, activeOrganization: undefined } as never;
    const ids: string[] = [];
    useAiToolClientForTests({ call: async (_, data) => (ids.push(String(data.toolId)), { data: { n: 1 } }) });
    useClientToolSetForTests(async () => ({ localTool: () => 'local' }));
    server.reply({ pieces: toolChunks });
    server.reply({ pieces: sse('[DONE]') });
    await run('', []);
    expect(ids).toEqual(['getTeamEntries', 'localTool']);
    expect((sentBody(1).context as ChatMessage[])[2]?.content).toBe(JSON.stringify('{"n":1}'));
  });
});

describe('failures', () => {
  it('an error chunk reports "error" with the chunk, then once more; asyncAIQuery rejects with the text so far', async () => {
    const error = { error: { code: 'rate_limit_exceeded', message: 'slow down' } };
    server.reply({ pieces: sse(delta({ content: 'par' }), error, delta({ content: 'never' }), '[DONE]') });
    const updates = await run();
    expect(updates.map(([text, state, data]) => [text, state, data])).toEqual([
      ['', 'start', undefined],
      ['par', 'loading', { content: 'par' }],
      [error, 'error', error],
      ['', 'error', undefined],
    ]);
    server.reply({ pieces: sse(delta({ content: 'par' }), error) });
    await expect(asyncAIQuery('q')).rejects.toBe('par');
  });

  it.each([
    { name: 'a reply status other than 200', reply: { status: 500, contentType: 'text/plain', pieces: ['boom'] } },
    { name: 'a 2xx status other than 200', reply: { status: 204, pieces: [] } },
    { name: 'a body that ends without [DONE]', reply: { pieces: sse(delta({ content: 'cut' })) } },
    { name: 'a dropped connection', reply: { pieces: sse(delta({ content: 'cut' })), drop: true } },
  ])('$name ends in "error"', async ({ reply }) => {
    server.reply(reply);
    const updates = await run();
    expect(states(updates).filter((state) => state !== 'loading')).toEqual(['start', 'error', 'error']);
    server.reply(reply);
    await expect(asyncAIQuery('q')).rejects.toBeTypeOf('string');
  });

  it('a service that cannot be reached ends in "error"', async () => {
    useDailyAppState().value.actual = {
      ...useDailyAppState().value.actual,
      ai: { target: 'http://127.0.0.1:9', signature: 's' },
    } as never;
    expect(states(await run())).toEqual(['start', 'error', 'error']);
  });
});

describe('data-stream requests', () => {
  it('collect the text parts, and fail with the error part or the body of a failed reply', async () => {
    server.reply({ contentType: 'text/plain', pieces: ['0:"Hal', 'lo"\n', 'd:{"finishReason":"stop"}\n'] });
    const seen: string[] = [];
    await expect(
      requestDataStream(
        '/ostrelle/generate-text',
        { prompt: 'p' },
        { headers: { Authorization: 'sig-test' }, onText: (text) => seen.push(text) },
      ),
    ).resolves.toBe('Hallo');
    expect(seen).toEqual(['Hallo']);
    expect(server.received[0]?.headers.authorization).toBe('sig-test');
    server.reply({ contentType: 'text/plain', pieces: ['3:"The model refused"\n'] });
    await expect(requestDataStream('/ostrelle/generate-text', {})).rejects.toThrow('The model refused');
    server.reply({ status: 401, contentType: 'application/json', pieces: ['{"error":"Invalid signature"}'] });
    await expect(requestDataStream('/ostrelle/generate-text', {})).rejects.toThrow('{"error":"Invalid signature"}');
  });
});

describe('tool-calling indicator', () => {
  it('"Generating Image" turns into "in Progress" after 5 seconds unless the name changed', () => {
    vi.useFakeTimers();
    try {
      const { toolCallingName } = useToolCallingName();
      setToolCallingName('Generating Image');
      vi.advanceTimersByTime(4999);
      expect(toolCallingName.value).toBe('Generating Image');
      vi.advanceTimersByTime(1);
      expect(toolCallingName.value).toBe('Generating Image is in Progress');
      setToolCallingName('Generating Image');
      vi.advanceTimersByTime(3000);
      setToolCallingName('Generating Image');
      vi.advanceTimersByTime(3000);
      expect(toolCallingName.value).toBe('Generating Image');
      setToolCallingName(null);
      vi.advanceTimersByTime(5000);
      expect(toolCallingName.value).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
