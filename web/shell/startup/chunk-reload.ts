// A chunk that fails to load usually means a newer build replaced it: load the page again.
import type { Router } from 'vue-router';

const CHUNK_ERROR =
  /Failed to fetch dynamically imported module|Importing a module script failed|error loading dynamically imported module/i;

export function installChunkReload(router: Router): void {
  window.addEventListener('vite:preloadError', (event) => {
    event.preventDefault();
    window.location.reload();
  });
  router.onError((error: unknown, to) => {
    const message = error instanceof Error ? error.message : String(error);
    if (CHUNK_ERROR.test(message)) window.location.href = router.resolve(to).href;
  });
}
