import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory, createRouter } from 'vue-router';
import { installChunkReload, LEAVE_GRACE_MS } from '../app/startup/chunk-reload';

// jsdom cannot load a page again: the window is a real event target whose location records loads.
function fakeWindow() {
  const location = { reload: vi.fn(), href: '/start' };
  return { win: Object.assign(new EventTarget(), { location }) as unknown as Window, location };
}

function preloadError(win: Window): boolean {
  const event = new Event('vite:preloadError', { cancelable: true });
  win.dispatchEvent(event);
  return event.defaultPrevented;
}

const missingChunk = () => Promise.reject(new Error('Failed to fetch dynamically imported module: /assets/x.js'));

describe('reload after a failed chunk load', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // (leaving before the failure, time passed after it, reloads, error handled here)
  const cases: [string, boolean, number, number, boolean][] = [
    ['a chunk fails on a shown page: load it again', false, 0, 1, true],
    ['the page is being left: no reload, the error goes on', true, 0, 0, false],
    ['still here after the grace time: the deferred reload runs', true, LEAVE_GRACE_MS, 1, false],
    ['just before the grace time: still waiting', true, LEAVE_GRACE_MS - 1, 0, false],
  ];
  it.each(cases)('%s', (_, leaving, waited, reloads, handled) => {
    const { win, location } = fakeWindow();
    installChunkReload(createRouter({ history: createMemoryHistory(), routes: [] }), win);
    if (leaving) win.dispatchEvent(new Event('beforeunload'));
    expect(preloadError(win)).toBe(handled);
    vi.advanceTimersByTime(waited);
    expect(location.reload).toHaveBeenCalledTimes(reloads);
  });

  it('a failed page chunk while leaving loads that page only once the leave did not happen', async () => {
    const { win, location } = fakeWindow();
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/', component: { template: '<p/>' } },
        { path: '/next', component: missingChunk },
      ],
    });
    installChunkReload(router, win);
    await router.push('/');
    win.dispatchEvent(new Event('beforeunload'));
    await router.push('/next').catch(() => undefined);
    expect(location.href).toBe('/start');
    vi.advanceTimersByTime(LEAVE_GRACE_MS);
    expect(location.href).toBe('/next');
  });
});
