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
  const nextFrame = () => frames.splice(0).forEach((callback) => callback(0));

  it('a day shown with the page mounts whole; one revealed by the scroll a few rows a frame', () => {
    stubFrames();
    const records = ref(Array.from({ length: 10 }, (_, index) => index));
    const scope = effectScope();
    const [whole, grown] = scope.run(() => [useProgressiveRows(records, false), useProgressiveRows(records, true, 4)])!;
    expect(whole.value).toHaveLength(10);
    const seen = [grown.value.length];
    while (frames.length > 0) {
      nextFrame();
      seen.push(grown.value.length);
    }
    expect(seen).toEqual([4, 8, 10, 10]);
    records.value = [...records.value, 10, 11];
    expect(grown.value).toHaveLength(12);
    scope.stop();
  });

  it('stops asking for frames when its scope ends', () => {
    stubFrames();
    const scope = effectScope();
    scope.run(() => useProgressiveRows(ref([1, 2, 3, 4, 5, 6]), true, 2));
    scope.stop();
    expect(cancelAnimationFrame).toHaveBeenCalledTimes(1);
  });
});
