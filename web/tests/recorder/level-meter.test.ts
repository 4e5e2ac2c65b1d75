// The main button's meter animates only while its bars still move.
import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import RecorderControls from '../../recorder/components/RecorderControls.vue';
import { BAR_COUNT } from '../../recorder/meter';
import { useRecorderState } from '../../recorder/state';

describe('the level meter', () => {
  const frames: FrameRequestCallback[] = [];
  afterEach(() => vi.unstubAllGlobals());

  function runFrames(limit: number): number {
    let count = 0;
    while (frames.length > 0 && count < limit) {
      frames.splice(0).forEach((callback) => callback(count * 16));
      count += 1;
    }
    return count;
  }

  it('stops asking for frames once the bars reach their levels, and starts again on a new file', async () => {
    frames.length = 0;
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const state = useRecorderState();
    state.isRecording.value = true;
    const wrapper = mount(RecorderControls);
    state.audioLevels.value = Array(BAR_COUNT).fill(0.8);
    await nextTick();

    const moving = runFrames(1000);
    expect(moving).toBeGreaterThan(3);
    expect(moving).toBeLessThan(1000);
    expect(frames).toHaveLength(0);
    expect(state.smoothedLevels.value).toEqual(Array(BAR_COUNT).fill(0.8));

    state.audioLevels.value = Array(BAR_COUNT).fill(0.2);
    await nextTick();
    expect(frames).toHaveLength(1);
    runFrames(1);
    expect(state.smoothedLevels.value[0]).toBeCloseTo(0.8 + (0.2 - 0.8) * 0.3);

    state.isRecording.value = false;
    await nextTick();
    runFrames(1000);
    expect(frames).toHaveLength(0);
    wrapper.unmount();
  });
});
