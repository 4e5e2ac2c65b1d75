// Looking one widget document up by id in the search index, with the search key of the store.
import { useRuntimeConfig } from '../config/runtime';

export interface SearchKey {
  publicToken?: string;
  expiresAt?: number;
}

/**
 * The filter that matches exactly one id. The id is back-quoted, so its text is a value and never
 * filter syntax; an id that holds a back quote cannot be quoted and matches nothing.
 */
export function idFilter(id: string): string | null {
  if (id === '' || id.includes('`')) return null;
  return `id:=\`${id}\``;
}

export interface LookupDeps {
  key: () => SearchKey | undefined;
  /** Re-initialises the store (forced) so that a fresh key arrives. */
  renewKey: () => Promise<unknown>;
  fetch?: typeof fetch;
  baseUrl?: string;
  collection?: string;
  now?: () => number;
}

const RENEW_BEFORE_SECONDS = 5 * 60;

function searchBase(): { baseUrl: string; collection: string } {
  const config = useRuntimeConfig();
  return {
    baseUrl: `${config.search.protocol}://${config.search.host}:${config.search.port}`,
    collection: config.collectionName || 'widget',
  };
}

async function currentKey(deps: LookupDeps): Promise<string> {
  const now = deps.now ?? (() => Date.now() / 1000);
  let key = deps.key();
  if (!key?.publicToken) throw new Error('Missing Search Token!');
  if (typeof key.expiresAt === 'number' && now() > key.expiresAt - RENEW_BEFORE_SECONDS) {
    await deps.renewKey();
    key = deps.key();
    if (!key?.publicToken) throw new Error('Missing Search Token!');
  }
  return key.publicToken;
}

/** The widget document with that id; fails with "Document not found" when the index has none. */
export async function getDocumentById<T = Record<string, unknown>>(id: string, deps: LookupDeps): Promise<T> {
  const filter = idFilter(id);
  if (filter === null) throw new Error('Document not found');
  const token = await currentKey(deps);
  const { baseUrl, collection } = deps.baseUrl
    ? { baseUrl: deps.baseUrl, collection: deps.collection ?? 'widget' }
    : searchBase();
  const query = new URLSearchParams({ q: '*', query_by: 'title', filter_by: filter, per_page: '1' });
  const response = await (deps.fetch ?? fetch)(
    `${baseUrl}/collections/${encodeURIComponent(collection)}/documents/search?${query}`,
    { headers: { 'X-TYPESENSE-API-KEY': token } },
  );
  if (!response.ok) throw new Error(`Search failed with status ${response.status}`);
  const reply = (await response.json()) as { hits?: Array<{ document?: T }> };
  const document = reply.hits?.[0]?.document;
  if (!document) throw new Error('Document not found');
  return document;
}
