// `useSearch`: the search client with key renewal, the conversational search over `multi_search`,
// and the lookup of one widget document by id. The page-wide states are shared by every search bar.
import { conversationModelId, searchClientFor, type SearchClient } from '../../core/gateway/search';
import { useSearchSession } from '../../core/gateway/search-session';
import { useSharedState } from '../../core/store/shared';
import { useDaily, type Daily } from '../../core/store/useDaily';
import type { Widget } from '../../core/store/types';

export type UiState = 'searching' | 'idle' | 'error';
export type SearchUiState = 'fetching' | 'idle' | 'error' | 'loading';

export const DEFAULT_EXCLUDED_FIELDS =
  'attributes, archived, commentsCount, lastUpdateBy, lastUpdateType, organizationId, source, type, contentEmbedding,titleEmbedding, contentAsJsonString, contentAsStringWithoutMeta, hashtags, isTemplate, mentions, permission, permissionByKey, readGroupId, updateGroupId';

export type { SearchToken } from '../../core/gateway/search-session';

export interface TimeRange {
  start?: number;
  end?: number;
}

export interface ConversationReply {
  conversation?: { answer?: string; conversation_id?: string; [key: string]: unknown };
  results: Array<{ hits?: Array<{ document: Widget }>; found?: number; [key: string]: unknown }>;
}

export interface SearchDeps {
  daily: Daily;
  createClient: (apiKey: string) => SearchClient;
  now: () => number;
  modelId: () => string;
  collectionName: () => string;
}

export function useUiState() {
  return useSharedState<UiState | undefined>('uiState', () => undefined);
}
export function useSearchUiState() {
  return useSharedState<SearchUiState>('searchUiState', () => 'idle');
}

/** The filter of a time range in Unix seconds; " && " only joins two clauses. */
export function timeRangeFilter(range: TimeRange | undefined): string {
  let filter = '';
  if (range?.start !== undefined && range.start !== null) filter += `createdAt._seconds:>=${range.start}`;
  if (range?.end !== undefined && range.end !== null) {
    if (filter) filter += ' && ';
    filter += `createdAt._seconds:<=${range.end}`;
  }
  return filter;
}

function isAbort(error: unknown, signal?: AbortSignal): boolean {
  return signal?.aborted === true || (error as { name?: string } | null)?.name === 'AbortError';
}

function defaultDeps(): SearchDeps {
  return {
    daily: useDaily(),
    createClient: searchClientFor,
    now: () => Date.now(),
    modelId: conversationModelId,
    collectionName: () => useSearchSession().collections().entries,
  };
}

export function useSearch(overrides: Partial<SearchDeps> = {}) {
  const deps: SearchDeps = { ...defaultDeps(), ...overrides };
  const uiState = useUiState();
  const searchUiState = useSearchUiState();
  const session = useSearchSession({ daily: deps.daily, createClient: deps.createClient, now: deps.now });
  const getClient = session.client;

  async function performRAGSearch(
    query: string,
    signal?: AbortSignal,
    collection?: string,
    queryBy?: string,
    excludeFields?: string,
    searchKey?: string,
    timeRange?: TimeRange,
    conversationId?: string,
    sortBy?: string,
  ): Promise<ConversationReply> {
    uiState.value = 'searching';
    try {
      const client = await getClient();
      const filter = timeRangeFilter(timeRange);
      const search: Record<string, unknown> = {
        collection: collection || deps.collectionName(),
        query_by: queryBy || 'contentEmbedding',
        exclude_fields: excludeFields || DEFAULT_EXCLUDED_FIELDS,
        prefix: false,
        limit: 50,
      };
      if (filter) search.filter_by = filter;
      search.sort_by = sortBy || 'createdAt._seconds:desc';
      const reply = await client.multiSearch(
        {
          q: query,
          conversation: 'true',
          conversation_model_id: deps.modelId(),
          conversation_id: conversationId || undefined,
        },
        { searches: [search] },
        { apiKey: searchKey || client.apiKey, signal },
      );
      if (!reply.ok) throw new Error('Search request failed');
      const body = (await reply.json()) as ConversationReply;
      uiState.value = 'idle';
      return body;
    } catch (error) {
      if (isAbort(error, signal)) {
        console.log('Search aborted');
      } else {
        uiState.value = 'error';
        console.error('RAG search error:', error);
      }
      throw error;
    }
  }

  async function getDocumentById(id: string): Promise<Widget> {
    searchUiState.value = 'fetching';
    try {
      const client = await getClient();
      const reply = await client
        .collections(deps.collectionName())
        .documents()
        .search<Widget>({ q: '*', query_by: 'title', filter_by: `id:=${id}`, per_page: 1 });
      const hit = reply.hits?.[0];
      if (!hit) throw new Error('Document not found');
      searchUiState.value = 'idle';
      return hit.document;
    } catch (error) {
      searchUiState.value = 'error';
      console.error('Error fetching document:', error);
      throw error;
    }
  }

  return {
    getClient,
    performRAGSearch,
    getDocumentById,
    uiState,
    setUiState: (value: UiState) => (uiState.value = value),
  };
}
