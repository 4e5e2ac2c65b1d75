// The search service's HTTP interface: document search and the conversational multi-search. The key
// is a short-lived scoped key from INIT_APP; the service ANDs its embedded filter into every query,
// so nothing here decides what a user may find.
import { useRuntimeConfig } from '../config/runtime';

export interface SearchClientSettings {
  host: string;
  port: number;
  protocol: string;
  apiKey: string;
  numRetries?: number;
  connectionTimeoutSeconds?: number;
  retryIntervalSeconds?: number;
  healthcheckIntervalSeconds?: number;
  logLevel?: 'error' | 'warn' | 'info' | 'debug';
}

export type SearchParameters = Record<string, string | number | boolean | undefined>;

export interface DocumentSearchReply<T = Record<string, unknown>> {
  found: number;
  page: number;
  hits: Array<{ document: T; text_match?: number }>;
  [key: string]: unknown;
}

export class SearchRequestError extends Error {
  constructor(
    message: string,
    readonly httpStatus: number,
  ) {
    super(message);
    this.name = 'SearchRequestError';
  }
}

export interface SearchClient {
  readonly apiKey: string;
  readonly baseUrl: string;
  collections(name: string): {
    documents(): {
      search<T = Record<string, unknown>>(
        params: SearchParameters,
        options?: { abortSignal?: AbortSignal },
      ): Promise<DocumentSearchReply<T>>;
    };
  };
  /** POST /multi_search with query parameters; the raw reply, so that callers judge its status. */
  multiSearch(
    query: SearchParameters,
    body: unknown,
    options?: { apiKey?: string; signal?: AbortSignal },
  ): Promise<Response>;
}

export const SEARCH_KEY_HEADER = 'X-TYPESENSE-API-KEY';

function queryText(params: SearchParameters): string {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value !== undefined) search.set(key, String(value));
  }
  return search.toString();
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** A fetch with a connection time-out that also follows the caller's abort signal. */
async function fetchWithin(url: string, init: RequestInit, timeoutMs: number, signal?: AbortSignal) {
  const timeout = AbortSignal.timeout(timeoutMs);
  const combined = signal ? AbortSignal.any([signal, timeout]) : timeout;
  return fetch(url, { ...init, signal: combined });
}

export function createSearchClient(settings: SearchClientSettings): SearchClient {
  const baseUrl = `${settings.protocol}://${settings.host}:${settings.port}`;
  const retries = settings.numRetries ?? 3;
  const timeoutMs = (settings.connectionTimeoutSeconds ?? 10) * 1000;
  const retryMs = (settings.retryIntervalSeconds ?? 0.1) * 1000;

  // Network failures and 5xx replies are tried again; a 4xx reply or an abort is final.
  async function send(url: string, init: RequestInit, signal?: AbortSignal): Promise<Response> {
    let lastError: unknown;
    for (let attempt = 0; attempt <= retries; attempt++) {
      try {
        const reply = await fetchWithin(url, init, timeoutMs, signal);
        if (reply.status < 500 || attempt === retries) return reply;
        lastError = new SearchRequestError(`Request failed with HTTP code ${reply.status}`, reply.status);
      } catch (error) {
        if (signal?.aborted) throw error;
        lastError = error;
      }
      await sleep(retryMs);
    }
    throw lastError;
  }

  return {
    apiKey: settings.apiKey,
    baseUrl,
    collections(name: string) {
      return {
        documents: () => ({
          async search<T>(params: SearchParameters, options: { abortSignal?: AbortSignal } = {}) {
            const url = `${baseUrl}/collections/${encodeURIComponent(name)}/documents/search?${queryText(params)}`;
            const reply = await send(url, { headers: { [SEARCH_KEY_HEADER]: settings.apiKey } }, options.abortSignal);
            const body = await reply.json().catch(() => ({}));
            if (!reply.ok) {
              const message = (body as { message?: string }).message ?? `HTTP ${reply.status}`;
              throw new SearchRequestError(
                `Request failed with HTTP code ${reply.status} | Server said: ${message}`,
                reply.status,
              );
            }
            return body as DocumentSearchReply<T>;
          },
        }),
      };
    },
    multiSearch(query, body, options = {}) {
      return fetchWithin(
        `${baseUrl}/multi_search?${queryText(query)}`,
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', [SEARCH_KEY_HEADER]: options.apiKey ?? settings.apiKey },
          body: JSON.stringify(body),
        },
        timeoutMs,
        options.signal,
      );
    },
  };
}

/** The client for the configured search cluster, with the key given. */
export function searchClientFor(apiKey: string): SearchClient {
  const { search } = useRuntimeConfig();
  return createSearchClient({
    host: search.host,
    port: search.port,
    protocol: search.protocol,
    apiKey,
    numRetries: 3,
    connectionTimeoutSeconds: 10,
    retryIntervalSeconds: 0.1,
    healthcheckIntervalSeconds: 2,
    logLevel: 'error',
  });
}

export function conversationModelId(): string {
  return useRuntimeConfig().search.conversationModelId;
}
