// The one owner of the search key: every search of the page asks here for a client. The key is a
// short-lived scoped key that INIT_APP hands out; it is renewed once when it is near its expiry.
// A search made before the store's first load waits for that load (a watch, not a poll).
import { watch } from 'vue';
import { useRuntimeConfig } from '../config/runtime';
import { useDaily, type Daily } from '../store/useDaily';
import { searchClientFor, type SearchClient } from './search';

const RENEW_BEFORE_SECONDS = 5 * 60;

export interface SearchToken {
  publicToken: string;
  expiresAt: number;
}

/** The collections the client searches: the entries (tasks among them) and the AI chats. */
export interface SearchCollections {
  entries: string;
  aiChat: string;
}

export interface SearchSessionDeps {
  daily: Daily;
  createClient: (apiKey: string) => SearchClient;
  now: () => number;
  collections: () => SearchCollections;
}

function defaultDeps(): SearchSessionDeps {
  return {
    daily: useDaily(),
    createClient: searchClientFor,
    now: () => Date.now(),
    collections: () => {
      const config = useRuntimeConfig();
      return { entries: config.collectionName || 'widget', aiChat: config.aiChatCollectionName || 'aiChat' };
    },
  };
}

function initialized(daily: Daily): Promise<void> {
  if (daily.initialized.value) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = watch(daily.initialized, (value) => {
      if (!value) return;
      stop();
      resolve();
    });
  });
}

export function useSearchSession(overrides: Partial<SearchSessionDeps> = {}) {
  const deps: SearchSessionDeps = { ...defaultDeps(), ...overrides };
  const { daily } = deps;
  const searchToken = () =>
    (daily.state.value.actual as { search?: { searchToken?: SearchToken } }).search?.searchToken;

  /** A fresh client with the current key; a key within 5 minutes of its expiry is renewed once. */
  async function client(renewals = 1): Promise<SearchClient> {
    await initialized(daily);
    const token = searchToken();
    if (!token) throw new Error('Missing Search Token!');
    const nearExpiry = deps.now() / 1000 > token.expiresAt - RENEW_BEFORE_SECONDS;
    if (nearExpiry && renewals > 0) {
      await daily.initialize(daily.activeOrganizationId.value ?? null, true);
      return client(renewals - 1);
    }
    return deps.createClient(token.publicToken);
  }

  return { client: () => client(), collections: deps.collections };
}
