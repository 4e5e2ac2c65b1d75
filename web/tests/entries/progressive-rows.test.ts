import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectScope, ref } from 'vue';
import { useProgressiveRows } from '../../entries/composables/progressive-rows';

describe('rows of a revealed day', () => {
  const frames: FrameRequestCallback[] = [];
  afterEach(() => vi.unstubAllGlobals());
  function stubFrames() {
    frames.length = 0;
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', vi.fn());
  }
  async function nextFrame(at = 0) {
    frames.splice(0).forEach((callback) => callback(at));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }

  // Per frame: what mounting its batch costs, and when the frame comes (16 ms apart, or 40 when late).
  const quick = [1, 1, 1, 1, 1, 1];
  it.each([
    ['batches grow while they stay well inside the budget', quick, [0, 16, 32, 48, 64, 80], [1, 2, 4, 7, 11, 16, 20]],
    ['batches halve when they go over it', [1, 1, 1, 10, 10, 10], [0, 16, 32, 48, 64, 80], [1, 2, 4, 7, 11, 13, 14]],
    [
      'batches halve when the frames come late, however quick the mounting',
      quick,
      [0, 16, 32, 72, 112, 152],
      [1, 2, 4, 7, 9, 10, 11],
    ],
  ])('%s', async (_name, costs, frameTimes, expected) => {
    stubFrames();
    let clock = 0;
    let frame = 0;
    const records = ref(Array.from({ length: 20 }, (_, index) => index));
    const scope = effectScope();
    // A batch takes its frame's cost by this clock, whatever its size.
    const { rows, done } = scope.run(() =>
      useProgressiveRows(records, true, { budgetMs: 6, now: () => (clock += costs[frame]!) }),
    )!;
    const seen = [rows.value.length];
    for (; frame < frameTimes.length && frames.length > 0; frame += 1) {
      await nextFrame(frameTimes[frame]);
      seen.push(rows.value.length);
    }
    expect(seen).toEqual(expected);
    expect(done.value).toBe(seen.at(-1) === 20 && frames.length === 0);
    scope.stop();
  });

  it('a day shown with the page mounts whole, and a grown day follows new records', async () => {
    stubFrames();
    const records = ref([1, 2, 3]);
    const scope = effectScope();
    const [whole, grown] = scope.run(() => [useProgressiveRows(records, false), useProgressiveRows(records, true)])!;
    expect(whole.rows.value).toHaveLength(3);
    expect(whole.done.value).toBe(true);
    expect(grown.done.value).toBe(false);
    while (frames.length > 0) await nextFrame();
    expect(grown.done.value).toBe(true);
    records.value = [1, 2, 3, 4, 5, 6, 7];
    expect(grown.rows.value).toHaveLength(7);
    scope.stop();
  });

  it('stops asking for frames when its scope ends', () => {
    stubFrames();
    const scope = effectScope();
    scope.run(() => useProgressiveRows(ref([1, 2, 3, 4, 5, 6]), true));
    scope.stop();
    expect(cancelAnimationFrame).toHaveBeenCalledTimes(1);
  });
});
