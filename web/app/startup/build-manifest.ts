// Hourly check for a newer build; when one is out, the next navigation loads it.
import type { Router } from 'vue-router';
import type { RuntimeConfig } from '../../core/config/runtime';

export const BUILD_CHECK_INTERVAL_MS = 3_600_000;
export const LATEST_BUILD_PATH = 'assets/builds/latest.json';

export async function fetchLatestBuildId(baseURL: string, now: number = Date.now()): Promise<string | null> {
  const response = await fetch(`${baseURL}${LATEST_BUILD_PATH}?${now}`, { cache: 'no-store' });
  if (!response.ok) return null;
  const manifest = (await response.json()) as { id?: unknown };
  return typeof manifest.id === 'string' ? manifest.id : null;
}

export function installBuildCheck(router: Router, config: RuntimeConfig): () => void {
  let outdated = false;
  const check = () =>
    fetchLatestBuildId(config.baseURL)
      .then((id) => {
        if (id && id !== config.buildId) outdated = true;
      })
      .catch((error) => console.warn('Build check failed', error));
  const timer = setInterval(check, BUILD_CHECK_INTERVAL_MS);
  const removeGuard = router.beforeEach((to) => {
    if (!outdated) return true;
    window.location.href = router.resolve(to).href;
    return false;
  });
  return () => {
    clearInterval(timer);
    removeGuard();
  };
}
