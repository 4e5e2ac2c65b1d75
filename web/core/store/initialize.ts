// Loading the signed-in user's working data with one INIT_APP request.
//
// Concurrency (one event loop): non-forced calls join the request in flight; a forced call
// always sends its own. Requests are numbered in call order, and a reply is applied only when it
// belongs to a request newer than the one whose reply was applied last: an older reply (for example
// for the organization the user just left) never overwrites a newer one, yet it still fills the
// store when the newer request failed. A reply that is dropped fails its callers, so nobody is told
// the store holds what they asked for when it does not.
import { APP_NAME, callableClient, sendAction, type CallableClient } from '../gateway/callables';
import { initializeService } from '../gateway/service';
import { useSharedState } from './shared';
import type { DailyAppState, DailyReply } from './types';

function pageStartTime(): number {
  return typeof performance !== 'undefined' ? Math.round(performance.timeOrigin) : Date.now();
}

export function useDailyAppState() {
  return useSharedState<DailyAppState>('dailyAppState', () => ({
    initialized: false,
    actual: {},
    lastRefreshAt: null,
  }));
}

export function useLastAppRefreshTime() {
  return useSharedState<number>('lastAppRefreshTime', pageStartTime);
}

export function useInitializingPromise() {
  return useSharedState<Promise<DailyReply> | null>('initializingPromise', () => null);
}

// The number of the newest INIT_APP request sent, and of the one whose reply was applied last.
function useRequestNumbers() {
  return useSharedState<{ sent: number; applied: number }>('dailyInitRequestNumbers', () => ({ sent: 0, applied: 0 }));
}

/** The code of the error a caller gets when a newer request's reply was applied before its own. */
export const SUPERSEDED_INIT_CODE = 'store/superseded';

function supersededError(): Error & { code: string } {
  return Object.assign(new Error('A newer initialisation was applied before this one answered'), {
    code: SUPERSEDED_INIT_CODE,
  });
}

export const STORE_READY_MARK = 'ostrelle:store-ready';

function applyReply(reply: DailyReply): void {
  const state = useDailyAppState();
  const now = Date.now();
  state.value.actual = reply;
  state.value.initialized = true;
  state.value.lastRefreshAt = now;
  useLastAppRefreshTime().value = now;
  if (typeof performance !== 'undefined' && performance.getEntriesByName(STORE_READY_MARK).length === 0) {
    performance.mark(STORE_READY_MARK);
  }
}

function clearIfCurrent(promise: Promise<DailyReply>): void {
  const inFlight = useInitializingPromise();
  if (inFlight.value === promise) inFlight.value = null;
}

async function defaultClient(): Promise<CallableClient> {
  return callableClient((await initializeService()).functions);
}

function sendInitApp(organizationId: string | null, client: Promise<CallableClient>): Promise<DailyReply> {
  // Numbered when the call is made, not when the connection is ready, so "newest" follows call order.
  const numbers = useRequestNumbers();
  const requestNumber = ++numbers.value.sent;
  return client
    .then((ready) =>
      sendAction(ready, 'dailyInit', 'INIT_APP', {
        setOrganizationId: organizationId,
        appName: APP_NAME.OSTRELLE,
      }),
    )
    .then((reply) => {
      if (requestNumber < numbers.value.applied) throw supersededError();
      numbers.value.applied = requestNumber;
      applyReply(reply);
      return reply;
    });
}

export async function initialize(
  organizationId: string | null = null,
  force = false,
  functions?: CallableClient,
): Promise<DailyReply | undefined> {
  const state = useDailyAppState();
  const inFlight = useInitializingPromise();
  if (state.value.initialized && !force) return undefined;
  // Non-forced callers join the request in flight; set synchronously below, so callers in the same tick see it.
  const request =
    inFlight.value && !force
      ? inFlight.value
      : sendInitApp(organizationId, functions ? Promise.resolve(functions) : defaultClient());
  inFlight.value = request;
  try {
    return await request;
  } finally {
    clearIfCurrent(request);
  }
}

let liveRefresh: Promise<void> | null = null;

/** What a light refresh takes from the reply: what others change while the window stays open. */
const LIVE_FIELDS = ['collaborators', 'labels', 'notifications'] as const;

/**
 * Brings the active organization's members, channels and notifications up to date, as when
 * someone joined or a channel was made since the store loaded, without replacing the rest of the
 * store (posts and tasks keep what the user has open). One at a time; a full load in flight or
 * answered meanwhile wins, and so does a change of organization.
 */
export function refreshLiveData(functions?: CallableClient): Promise<void> {
  const state = useDailyAppState();
  const organizationId = state.value.actual.activeOrganization?.id;
  if (!state.value.initialized || !organizationId || useInitializingPromise().value) return Promise.resolve();
  if (liveRefresh) return liveRefresh;
  const numbers = useRequestNumbers();
  const applied = numbers.value.applied;
  const refresh = (functions ? Promise.resolve(functions) : defaultClient())
    .then((ready) =>
      sendAction(ready, 'dailyInit', 'INIT_APP', { setOrganizationId: organizationId, appName: APP_NAME.OSTRELLE }),
    )
    .then((reply) => {
      const actual = state.value.actual;
      if (numbers.value.applied !== applied || actual.activeOrganization?.id !== organizationId) return;
      if (reply.activeOrganization?.id !== organizationId) return;
      for (const field of LIVE_FIELDS) {
        // A reply without the list says nothing about it; an empty list is an answer.
        if (Array.isArray(reply[field])) (actual as Record<string, unknown>)[field] = reply[field];
      }
    })
    .finally(() => {
      if (liveRefresh === refresh) liveRefresh = null;
    });
  liveRefresh = refresh;
  return refresh;
}
