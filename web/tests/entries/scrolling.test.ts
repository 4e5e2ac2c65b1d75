import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount, flushPromises } from '@vue/test-utils';
import { defineComponent, h, ref } from 'vue';
import { SCROLL_REST_MS, useScrolling } from '../../entries/composables/scrolling';

describe('whether a list is scrolling', () => {
  afterEach(() => vi.useRealTimers());

  const List = defineComponent({
    setup(_, { expose }) {
      const root = ref<HTMLElement | null>(null);
      const scrolling = useScrolling(root);
      expose({ scrolling });
      return () => h('div', { ref: root });
    },
  });

  it('stays true while scroll events keep coming, and turns false once they rest', async () => {
    vi.useFakeTimers();
    const list = mount(List, { attachTo: document.body });
    await flushPromises();
    const scrolling = () => (list.vm as unknown as { scrolling: boolean }).scrolling;
    expect(scrolling()).toBe(false);
    // A scroll event every 50 ms for a second: never a rest.
    for (let step = 0; step < 20; step += 1) {
      window.dispatchEvent(new Event('scroll'));
      await vi.advanceTimersByTimeAsync(50);
      expect(scrolling()).toBe(true);
    }
    await vi.advanceTimersByTimeAsync(SCROLL_REST_MS - 50 - 1);
    expect(scrolling()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(scrolling()).toBe(false);
    // A new scroll starts it again; once unmounted, scrolls are no longer heard.
    window.dispatchEvent(new Event('scroll'));
    expect(scrolling()).toBe(true);
    list.unmount();
    expect(vi.getTimerCount()).toBe(0);
    window.dispatchEvent(new Event('scroll'));
    expect(vi.getTimerCount()).toBe(0);
  });
});
