import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import {
  DEFAULT_TOAST_DURATION,
  MAX_STACKED_TOASTS,
  resetToaster,
  showToast,
  toaster,
  useStackedToasts,
} from '../core/layout/toaster';
import StackedToaster from '../app/layout/components/StackedToaster.vue';

const shown = () => useStackedToasts().value.map((toast) => `${toast.kind}:${toast.message}`);

describe('stacked toaster state', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    resetToaster();
    vi.useRealTimers();
  });

  it('replaces a loading toast in place by its outcome, which then closes on its own', () => {
    toaster.message('first');
    const id = toaster.loading('Deleting label...');
    toaster.message('last');
    vi.advanceTimersByTime(DEFAULT_TOAST_DURATION * 3);
    // The other two closed; the loading toast waits for its outcome however long it takes.
    expect(shown()).toEqual(['loading:Deleting label...']);
    toaster.message('newer');
    expect(toaster.success('Label deleted', { id })).toBe(id);
    expect(shown()).toEqual(['success:Label deleted', 'default:newer']);
    vi.advanceTimersByTime(DEFAULT_TOAST_DURATION - 1);
    expect(shown()).toContain('success:Label deleted');
    vi.advanceTimersByTime(1);
    expect(shown()).toEqual([]);
  });

  it('keeps the newest toasts when more than the stack holds, and their timers stay their own', () => {
    const ids = Array.from({ length: MAX_STACKED_TOASTS + 2 }, (_, n) =>
      toaster.error(`e${n}`, { duration: 1000 * (n + 1) }),
    );
    expect(shown()).toEqual(['error:e2', 'error:e3', 'error:e4']);
    // A dropped toast's id reused later must not be closed by the dropped toast's old timer.
    toaster.message('again', { id: ids[0], duration: 10_000 });
    vi.advanceTimersByTime(1000);
    expect(shown()).toContain('default:again');
  });

  it('a caller-given duration wins, and dismiss closes at once', () => {
    const id = toaster.message('short', { duration: 500 });
    const kept = toaster.message('kept', { duration: 5000 });
    vi.advanceTimersByTime(500);
    expect(shown()).toEqual(['default:kept']);
    toaster.dismiss(kept);
    expect(shown()).toEqual([]);
    toaster.dismiss(id); // closing twice is harmless
  });
});

describe('StackedToaster', () => {
  afterEach(() => resetToaster());

  it('draws toasts at the bottom right, newest in front, and closes one from its button', async () => {
    const wrapper = mount(StackedToaster, { props: { position: 'bottom-right' }, attachTo: document.body });
    toaster.message('older');
    toaster.loading('Deleting label...');
    await nextTick();
    const list = document.querySelector('.stacked-toaster') as HTMLElement;
    expect(list.dataset.position).toBe('bottom-right');
    const items = [...list.querySelectorAll<HTMLElement>('.stacked-toast')];
    const [older, newest] = items as [HTMLElement, HTMLElement];
    expect(items.map((item) => item.textContent?.replace('×', '').trim())).toEqual(['older', 'Deleting label...']);
    expect(items.map((item) => item.dataset.kind)).toEqual(['default', 'loading']);
    // The newest sits at the edge, in front; the older one is pushed up and behind.
    expect(Number(newest.style.zIndex)).toBeGreaterThan(Number(older.style.zIndex));
    expect(newest.style.transform).toContain('translateY(0px)');
    expect(older.style.transform).toMatch(/translateY\(-\d+px\)/);
    (older.querySelector('.stacked-toast-close') as HTMLButtonElement).click();
    await nextTick();
    expect(shown()).toEqual(['loading:Deleting label...']);
    wrapper.unmount();
  });
});

describe('StackedToaster in several kept layouts', () => {
  afterEach(() => resetToaster());

  it('draws each toast once, and the next toaster takes over when the first goes', async () => {
    const first = mount(StackedToaster, { attachTo: document.body });
    const second = mount(StackedToaster, { attachTo: document.body });
    toaster.message('once');
    await nextTick();
    expect(document.querySelectorAll('.stacked-toast')).toHaveLength(1);
    first.unmount();
    await nextTick();
    expect(
      [...document.querySelectorAll('.stacked-toast')].map(
        (item) => item.querySelector('.stacked-toast-message')?.textContent,
      ),
    ).toEqual(['once']);
    second.unmount();
  });
});

describe('UI kit toast', () => {
  it("defaults to a 3 s success toast at the bottom, swiped vertically, with the caller's options last", async () => {
    const toast = await showToast('Saved', { color: 'danger' });
    expect(toast.tagName).toBe('ION-TOAST');
    expect({
      message: toast.message,
      duration: toast.duration,
      color: toast.color,
      position: toast.position,
      swipeGesture: toast.swipeGesture,
    }).toEqual({ message: 'Saved', duration: 3000, color: 'danger', position: 'bottom', swipeGesture: 'vertical' });
    await toast.dismiss();
  });
});
