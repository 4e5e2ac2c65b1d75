// Data older than 5 whole minutes is reloaded when the page becomes visible again. The desktop
// program's window regaining focus counts as that too; a focus on fresher data brings only the
// members, channels and notifications up to date (one light request), so that someone who joined,
// a new channel or a new notification shows without a reload.
import { useCurrentUser } from '../core/gateway/auth-state';
import { reportError } from '../core/report-error';
import {
  initialize as storeInitialize,
  refreshLiveData,
  useDailyAppState,
  useLastAppRefreshTime,
} from '../core/store/initialize';

const MINUTE_MS = 60_000;
export const STALE_AFTER_WHOLE_MINUTES = 5;

export function wholeMinutesSince(then: number, now: number): number {
  return Math.trunc((now - then) / MINUTE_MS);
}

export function useStaleRefresh(
  initialize: typeof storeInitialize = storeInitialize,
  refreshLive: () => Promise<void> = refreshLiveData,
) {
  const lastAppRefreshTime = useLastAppRefreshTime();
  const currentUser = useCurrentUser();
  const stale = () => wholeMinutesSince(lastAppRefreshTime.value, Date.now()) > STALE_AFTER_WHOLE_MINUTES;

  function onAppStateChange(isActive: boolean): void {
    if (!isActive) return;
    if (!stale()) return;
    // Signed out there is nothing to reload, and the request could only fail.
    if (!currentUser.value) return;
    initialize(null, true).catch(reportError);
  }

  // Loaded without a team: the light refresh has no organization to ask for, and joining one by a
  // link opened in the browser must show here; a store that small reloads cheaply.
  const withoutTeam = () => {
    const state = useDailyAppState().value;
    return state.initialized && !state.actual.activeOrganization?.id;
  };

  function onWindowFocus(): void {
    if (!currentUser.value) return;
    if (stale()) onAppStateChange(true);
    else if (withoutTeam()) initialize(null, true).catch(reportError);
    else refreshLive().catch(reportError);
  }

  function subscribe(): () => void {
    const listener = () => onAppStateChange(document.visibilityState === 'visible');
    document.addEventListener('visibilitychange', listener);
    window.addEventListener('focus', onWindowFocus);
    return () => {
      document.removeEventListener('visibilitychange', listener);
      window.removeEventListener('focus', onWindowFocus);
    };
  }

  return { onAppStateChange, onWindowFocus, subscribe };
}
