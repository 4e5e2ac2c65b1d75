// The search composable's key renewal and requests, and the search bar's debounce, abort and rows.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ref } from 'vue';
import { createSearchBarRunner } from '../../ai/composables/search-bar';
import {
  DEFAULT_EXCLUDED_FIELDS,
  timeRangeFilter,
  useSearch,
  type ConversationReply,
} from '../../ai/composables/useSearch';
import { toResultRow } from '../../ai/model/search-rows';
import type { SearchClient } from '../../core/gateway/search';
import type { Daily } from '../../core/store/useDaily';

const NOW = 1_700_000_000_000;

function fakeDaily(expiresInSeconds: number | null) {
  const state = ref({
    initialized: true,
    actual:
      expiresInSeconds === null
        ? {}
        : { search: { searchToken: { publicToken: 'old-key', expiresAt: NOW / 1000 + expiresInSeconds } } },
  });
  const initialize = vi.fn(async () => {
    state.value.actual = { search: { searchToken: { publicToken: 'new-key', expiresAt: NOW / 1000 + 3600 } } };
    return undefined;
  });
  return {
    daily: { state, initialized: ref(true), initialize, activeOrganizationId: ref('org') } as unknown as Daily,
    initialize,
  };
}

function fakeClient(apiKey: string, reply: () => Response) {
  const sent: Array<{ query: Record<string, unknown>; body: unknown; apiKey?: string }> = [];
  const client = {
    apiKey,
    baseUrl: 'http://search',
    collections: () => ({ documents: () => ({ search: vi.fn() }) }),
    multiSearch: async (
      query: Record<string, unknown>,
      body: unknown,
      options: { apiKey?: string; signal?: AbortSignal } = {},
    ) => {
      sent.push({ query, body, apiKey: options.apiKey });
      if (options.signal?.aborted) throw Object.assign(new Error('aborted'), { name: 'AbortError' });
      return reply();
    },
  } as unknown as SearchClient;
  return { client, sent };
}

function setup(expiresIn: number | null, reply: () => Response = () => Response.json({ results: [{ hits: [] }] })) {
  const { daily, initialize } = fakeDaily(expiresIn);
  const keys: string[] = [];
  let last: ReturnType<typeof fakeClient> | null = null;
  const search = useSearch({
    daily,
    now: () => NOW,
    modelId: () => 'model-uuid',
    collectionName: () => 'widget',
    createClient: (apiKey) => {
      keys.push(apiKey);
      last = fakeClient(apiKey, reply);
      return last.client;
    },
  });
  return { search, initialize, keys, sent: () => last!.sent };
}

describe('useSearch', () => {
  it.each([
    [4 * 60, 1, 'new-key'],
    [6 * 60, 0, 'old-key'],
  ])('a key expiring in %i s renews %i time(s) and builds the client with %s', async (expiresIn, renewals, key) => {
    const { search, initialize, keys } = setup(expiresIn);
    await search.getClient();
    expect(initialize).toHaveBeenCalledTimes(renewals);
    if (renewals) expect(initialize).toHaveBeenCalledWith('org', true);
    expect(keys).toEqual([key]);
  });

  it('fails without a key and marks the search as failed', async () => {
    const { search } = setup(null);
    await expect(search.getClient()).rejects.toThrow('Missing Search Token!');
    await expect(search.performRAGSearch('plan')).rejects.toThrow('Missing Search Token!');
    expect(search.uiState.value).toBe('error');
  });

  it('sends one conversational search with the defaults and returns the reply', async () => {
    const { search, sent } = setup(3600, () =>
      Response.json({ conversation: { answer: 'It is there' }, results: [{ hits: [{ document: { id: 'n1' } }] }] }),
    );
    const reply = await search.performRAGSearch('plan', undefined, undefined, undefined, undefined, undefined, {
      end: 50,
    });
    expect(reply.conversation?.answer).toBe('It is there');
    expect(search.uiState.value).toBe('idle');
    expect(sent()[0]).toEqual({
      query: { q: 'plan', conversation: 'true', conversation_model_id: 'model-uuid', conversation_id: undefined },
      body: {
        searches: [
          {
            collection: 'widget',
            query_by: 'contentEmbedding',
            exclude_fields: DEFAULT_EXCLUDED_FIELDS,
            prefix: false,
            limit: 50,
            filter_by: 'createdAt._seconds:<=50',
            sort_by: 'createdAt._seconds:desc',
          },
        ],
      },
      apiKey: 'old-key',
    });
  });

  it('reports a service error as failed, and an abort without touching the state', async () => {
    const failing = setup(3600, () => new Response('{}', { status: 503 }));
    await expect(failing.search.performRAGSearch('plan')).rejects.toThrow('Search request failed');
    expect(failing.search.uiState.value).toBe('error');
    const aborted = setup(3600);
    aborted.search.setUiState('idle');
    const controller = new AbortController();
    controller.abort();
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const pending = aborted.search.performRAGSearch('plan', controller.signal);
    await expect(pending).rejects.toThrow('aborted');
    expect(aborted.search.uiState.value).toBe('searching');
    expect(log).toHaveBeenCalledWith('Search aborted');
    log.mockRestore();
  });

  it.each([
    [{ start: 10, end: 20 }, 'createdAt._seconds:>=10 && createdAt._seconds:<=20'],
    [{ start: 10 }, 'createdAt._seconds:>=10'],
    [{ end: 20 }, 'createdAt._seconds:<=20'],
    [undefined, ''],
  ])('time range %j filters %j', (range, filter) => {
    expect(timeRangeFilter(range)).toBe(filter);
  });
});

describe('search bar', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function bar() {
    const states = {
      searchQuery: ref(''),
      searchResults: ref([] as ReturnType<typeof toResultRow>[]),
      conversationResult: ref<ConversationReply['conversation'] | null>(null),
    };
    const calls: Array<{ query: string; signal: AbortSignal; resolve: (reply: ConversationReply) => void }> = [];
    const runner = createSearchBarRunner(
      states,
      (query, signal) => new Promise((resolve) => calls.push({ query, signal, resolve })),
    );
    const type = (text: string) => {
      states.searchQuery.value = text;
      runner.search();
    };
    return { states, calls, runner, type };
  }
  const reply = (ids: string[], answer?: string): ConversationReply => ({
    ...(answer ? { conversation: { answer } } : {}),
    results: [
      {
        hits: ids.map((id) => ({
          document: {
            id,
            title: id,
            contentAsString: `text of ${id}`,
            ownerId: 'u1',
            createdAt: { _seconds: 1_700_000_000, _nanoseconds: 0 },
          },
        })),
      },
    ],
  });

  it('sends nothing for a word typed and deleted within 300 ms, nor for blanks', async () => {
    const { calls, type, states } = bar();
    states.searchResults.value = [toResultRow({ id: 'old' })];
    type('plan');
    await vi.advanceTimersByTimeAsync(200);
    type('');
    await vi.advanceTimersByTimeAsync(300);
    type('   ');
    await vi.advanceTimersByTimeAsync(300);
    expect(calls).toHaveLength(0);
    expect(states.searchResults.value).toEqual([]);
  });

  it('lets only the latest request write the rows; a reply without an answer keeps the last one', async () => {
    const { calls, type, states } = bar();
    type('plan');
    await vi.advanceTimersByTimeAsync(300);
    type('planning');
    await vi.advanceTimersByTimeAsync(300);
    expect(calls.map((call) => [call.query, call.signal.aborted])).toEqual([
      ['plan', true],
      ['planning', false],
    ]);
    calls[1]!.resolve(reply(['n2', 'n1'], 'Two notes'));
    calls[0]!.resolve(reply(['stale'], 'Stale'));
    await vi.advanceTimersByTimeAsync(0);
    expect(states.searchResults.value.map((row) => row.id)).toEqual(['n2', 'n1']);
    expect(states.conversationResult.value?.answer).toBe('Two notes');
    type('plans');
    await vi.advanceTimersByTimeAsync(300);
    calls[2]!.resolve(reply([]));
    await vi.advanceTimersByTimeAsync(0);
    expect(states.searchResults.value).toEqual([]);
    expect(states.conversationResult.value?.answer).toBe('Two notes');
  });

  it('maps hits to rows', () => {
    expect(toResultRow({ id: 'n1' })).toEqual({
      id: 'n1',
      title: '',
      description: '...',
      author: 'Unknown',
      createdAt: '',
    });
    const long = toResultRow({
      id: 'n2',
      title: 'T',
      contentAsString: 'x'.repeat(150),
      ownerId: 'u9',
      createdAt: { _seconds: 1_700_000_000, _nanoseconds: 0 },
    });
    expect(long.description).toBe(`${'x'.repeat(100)}...`);
    expect(long.author).toBe('u9');
    expect(long.createdAt).toMatch(/^Nov 1[45], 2023$/);
  });
});
