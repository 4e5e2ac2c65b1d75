// A day revealed while the list scrolls mounts its rows over a few frames, so that one reveal does not
// hold up a frame of the scroll. Each frame mounts a few rows more when the last batch took well under
// the budget and half as many when it went over or the frame came late, so a slow machine spreads a
// day over more frames. The budget is for the mounting alone: the browser then styles, lays out and
// paints the new rows in the same frame, which costs about as much again.
// Days shown with the page mount whole, to be painted at once. `done` turns true once every row is
// mounted: the list adds the next day only then, so reveals never pile up while the end is near.
import { computed, nextTick, onScopeDispose, ref, type Ref } from 'vue';

/** Milliseconds of mounting one frame may spend on a revealed day. */
export const FRAME_BUDGET_MS = 3;
/** A gap between frames longer than this (about one and a half display frames) is a late frame. */
export const LATE_FRAME_MS = 25;
// One row at first: the frame that adds a day also styles and lays out its header.
const FIRST_BATCH = 1;

export interface ProgressiveOptions {
  budgetMs?: number;
  now?: () => number;
}

export function useProgressiveRows<T>(
  records: Ref<readonly T[]>,
  progressive: boolean,
  { budgetMs = FRAME_BUDGET_MS, now = () => performance.now() }: ProgressiveOptions = {},
) {
  const limit = ref(progressive ? FIRST_BATCH : Infinity);
  const done = ref(!progressive);
  let batch = FIRST_BATCH;
  let frame = 0;
  let stopped = false;
  let lastFrameAt: number | null = null;
  async function step(frameAt: number) {
    frame = 0;
    if (stopped) return;
    // A late frame held the last batch's rows: this one mounts fewer.
    if (lastFrameAt !== null && frameAt - lastFrameAt > LATE_FRAME_MS) batch = Math.max(1, Math.floor(batch / 2));
    lastFrameAt = frameAt;
    if (limit.value >= records.value.length) {
      limit.value = Infinity;
      done.value = true;
      return;
    }
    const started = now();
    limit.value += batch;
    await nextTick();
    const spent = now() - started;
    if (spent > budgetMs) batch = Math.max(1, Math.floor(batch / 2));
    else if (spent < budgetMs / 2) batch += 1;
    if (!stopped) frame = requestAnimationFrame((at) => void step(at));
  }
  if (progressive && typeof requestAnimationFrame !== 'undefined') frame = requestAnimationFrame((at) => void step(at));
  else {
    limit.value = Infinity;
    done.value = true;
  }
  onScopeDispose(() => {
    stopped = true;
    if (frame) cancelAnimationFrame(frame);
  });
  const rows = computed(() =>
    limit.value >= records.value.length ? records.value : records.value.slice(0, limit.value),
  );
  return { rows, done };
}
