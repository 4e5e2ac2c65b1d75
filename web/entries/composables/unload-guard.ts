// Unsaved changes are asked about on reload and on closing the window too, not only on closing the
// editor: the browser's own leave prompt is the only one a page may show at that point.
import { onBeforeUnmount, onMounted } from 'vue';

export function guardUnload(hasChanges: () => boolean, win: Window = window): () => void {
  const listener = (event: BeforeUnloadEvent) => {
    if (!hasChanges()) return;
    event.preventDefault();
    // Older engines (and WebKitGTK) ask only when returnValue is set.
    event.returnValue = '';
  };
  win.addEventListener('beforeunload', listener);
  return () => win.removeEventListener('beforeunload', listener);
}

export function useUnloadGuard(hasChanges: () => boolean): void {
  let remove: (() => void) | null = null;
  onMounted(() => {
    remove = guardUnload(hasChanges);
  });
  onBeforeUnmount(() => {
    remove?.();
    remove = null;
  });
}
