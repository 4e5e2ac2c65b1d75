// Data older than 5 whole minutes is reloaded when the page becomes visible again.
import { useCurrentUser } from '../shell/gateway/auth-state';
import { reportError } from '../shell/report-error';
import { initialize as storeInitialize, useLastAppRefreshTime } from '../shell/store/initialize';

const MINUTE_MS = 60_000;
export const STALE_AFTER_WHOLE_MINUTES = 5;

export function wholeMinutesSince(then: number, now: number): number {
  return Math.trunc((now - then) / MINUTE_MS);
}

export function useStaleRefresh(initialize: typeof storeInitialize = storeInitialize) {
  const lastAppRefreshTime = useLastAppRefreshTime();
  const currentUser = useCurrentUser();

  function onAppStateChange(isActive: boolean): void {
    if (!isActive) return;
    if (wholeMinutesSince(lastAppRefreshTime.value, Date.now()) <= STALE_AFTER_WHOLE_MINUTES) return;
    // Signed out there is nothing to reload, and the request could only fail.
    if (!currentUser.value) return;
    initialize(null, true).catch(reportError);
  }

  function subscribe(): () => void {
    const listener = () => onAppStateChange(document.visibilityState === 'visible');
    document.addEventListener('visibilitychange', listener);
    return () => document.removeEventListener('visibilitychange', listener);
  }

  return { onAppStateChange, subscribe };
}
