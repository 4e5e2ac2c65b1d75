// A performance mark when a timeline first paints rows after the page started, for the benchmarks.
import { watch, type Ref } from 'vue';

export const FIRST_ROWS_MARK = 'ostrelle:timeline-first-rows';

export function markFirstRows(shown: Ref<readonly unknown[]>): void {
  if (typeof performance === 'undefined' || typeof requestAnimationFrame === 'undefined') return;
  const stop = watch(
    () => shown.value.length,
    (length) => {
      if (length === 0) return;
      queueMicrotask(() => stop());
      if (performance.getEntriesByName(FIRST_ROWS_MARK).length > 0) return;
      // The frame after the one that lays the rows out has painted them.
      requestAnimationFrame(() => requestAnimationFrame(() => performance.mark(FIRST_ROWS_MARK)));
    },
    { immediate: true, flush: 'post' },
  );
}
