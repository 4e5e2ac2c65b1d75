// Asks before the router leaves the page while recording. The panel may sit in a side panel outside
// the page's router view, so the guard is a global one, held while the panel is mounted.
import { onBeforeUnmount } from 'vue';
import type { RouteLocationRaw, Router } from 'vue-router';
import { reportError } from '../core/report-error';
import { stopRecording } from './recording-control';
import { useRecorderState } from './state';

export function useLeaveGuard(router: Router) {
  const state = useRecorderState();
  let destination: RouteLocationRaw | null = null;
  let leaving = false;

  const remove = router.beforeEach((to, from) => {
    if (leaving || !state.isRecording.value || to.path === from.path) return true;
    destination = to.fullPath;
    state.showLeaveDialog.value = true;
    return false;
  });
  onBeforeUnmount(remove);

  function confirm(): void {
    const target = destination;
    destination = null;
    void stopRecording();
    if (target === null) return;
    leaving = true;
    router
      .push(target)
      .catch(reportError)
      .finally(() => {
        leaving = false;
      });
  }

  function cancel(): void {
    destination = null;
  }

  return { confirm, cancel };
}
