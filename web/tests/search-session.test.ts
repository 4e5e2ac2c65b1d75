// The search key's owner: a search asked for before the store's first load waits for that load.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ref } from 'vue';
import type { SearchClient } from '../core/gateway/search';
import { useSearchSession } from '../core/gateway/search-session';
import type { Daily } from '../core/store/useDaily';

afterEach(() => vi.useRealTimers());

describe('the search session', () => {
  // Fake timers: a session that polled the store on a timer would never see the load.
  it('makes the client with the loaded key once the first load ends, without a timer', async () => {
    vi.useFakeTimers();
    const initialized = ref(false);
    const state = ref<{ actual: Record<string, unknown> }>({ actual: {} });
    const daily = { state, initialized, initialize: vi.fn(), activeOrganizationId: ref('org') } as unknown as Daily;
    const keys: string[] = [];
    const session = useSearchSession({
      daily,
      now: () => 0,
      collections: () => ({ entries: 'widget', aiChat: 'aiChat' }),
      createClient: (apiKey) => {
        keys.push(apiKey);
        return { apiKey } as SearchClient;
      },
    });
    const client = session.client();
    await Promise.resolve();
    expect(keys).toEqual([]);
    state.value = { actual: { search: { searchToken: { publicToken: 'loaded-key', expiresAt: 3600 } } } };
    initialized.value = true;
    expect((await client).apiKey).toBe('loaded-key');
    expect(keys).toEqual(['loaded-key']);
    expect(daily.initialize).not.toHaveBeenCalled();
  });
});
