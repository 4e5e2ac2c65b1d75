// A chunk that fails to load usually means a newer build replaced it: load the page again.
//
// Not while the page is being left. A full load that has begun (a link, a sign-in, a build check's
// reload) cancels the chunk loads still running in the page it leaves; reloading then would replace
// that load with this page's own address, so the user lands somewhere they did not ask for. While
// leaving, the failed load goes to its caller like any error. If the page is still there when
// the leave should have happened (the load failed or was refused), the deferred reload runs then.
import type { Router } from 'vue-router';

const CHUNK_ERROR =
  /Failed to fetch dynamically imported module|Importing a module script failed|error loading dynamically imported module/i;

/** How long after "beforeunload" a page that is still shown counts as not leaving after all. */
export const LEAVE_GRACE_MS = 10_000;

export function installChunkReload(router: Router, win: Window = window): void {
  let leaving = false;
  let deferred: (() => void) | null = null;
  let grace: ReturnType<typeof setTimeout> | undefined;

  win.addEventListener('beforeunload', () => {
    leaving = true;
    clearTimeout(grace);
    grace = setTimeout(() => {
      leaving = false;
      const load = deferred;
      deferred = null;
      load?.();
    }, LEAVE_GRACE_MS);
  });

  const loadAgain = (load: () => void): void => {
    if (leaving) deferred = load;
    else load();
  };
  win.addEventListener('vite:preloadError', (event) => {
    if (!leaving) event.preventDefault();
    loadAgain(() => win.location.reload());
  });
  router.onError((error: unknown, to) => {
    const message = error instanceof Error ? error.message : String(error);
    if (CHUNK_ERROR.test(message)) loadAgain(() => (win.location.href = router.resolve(to).href));
  });
}
