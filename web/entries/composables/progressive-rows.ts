// A day revealed while the list scrolls mounts its rows a few per frame, so that one reveal does not
// hold up a frame of the scroll. Days shown with the page mount whole, to be painted at once.
import { computed, onScopeDispose, ref, type Ref } from 'vue';

/** Rows a revealed day mounts per animation frame. */
export const ROWS_PER_FRAME = 4;

export function useProgressiveRows<T>(records: Ref<readonly T[]>, progressive: boolean, perFrame = ROWS_PER_FRAME) {
  const limit = ref(progressive ? perFrame : Infinity);
  let frame = 0;
  function step() {
    frame = 0;
    if (limit.value >= records.value.length) {
      limit.value = Infinity;
      return;
    }
    limit.value += perFrame;
    frame = requestAnimationFrame(step);
  }
  if (progressive && typeof requestAnimationFrame !== 'undefined') frame = requestAnimationFrame(step);
  else limit.value = Infinity;
  onScopeDispose(() => {
    if (frame) cancelAnimationFrame(frame);
  });
  return computed(() => (limit.value >= records.value.length ? records.value : records.value.slice(0, limit.value)));
}
