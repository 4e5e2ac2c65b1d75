// Whether an element is on screen, through one observer shared by every caller: a long list would
// otherwise hold an observer per row.
import { onScopeDispose, ref, watch, type Ref } from 'vue';

type Listener = (onScreen: boolean) => void;

let shared: IntersectionObserver | null = null;
const listeners = new WeakMap<Element, Listener>();

function observer(): IntersectionObserver {
  shared ??= new IntersectionObserver((records) => {
    for (const record of records) listeners.get(record.target)?.(record.isIntersecting);
  });
  return shared;
}

/**
 * Follows `element` on and off the screen. True until the first report, and always true where
 * there is no observer, so that whatever it gates starts as if on screen.
 */
export function useOnScreen(element: Ref<Element | null>): Ref<boolean> {
  const onScreen = ref(true);
  let watched: Element | null = null;
  const stop = () => {
    if (!watched) return;
    shared?.unobserve(watched);
    listeners.delete(watched);
    watched = null;
  };
  watch(
    element,
    (target) => {
      if (target === watched) return;
      stop();
      if (!target || typeof IntersectionObserver === 'undefined') return;
      watched = target;
      listeners.set(target, (value) => {
        onScreen.value = value;
      });
      observer().observe(target);
    },
    { immediate: true, flush: 'post' },
  );
  onScopeDispose(stop);
  return onScreen;
}

let firstShared: IntersectionObserver | null = null;
const firstListeners = new WeakMap<Element, () => void>();

function firstObserver(): IntersectionObserver {
  firstShared ??= new IntersectionObserver((records) => {
    for (const record of records) {
      if (!record.isIntersecting) continue;
      const listener = firstListeners.get(record.target);
      firstShared?.unobserve(record.target);
      firstListeners.delete(record.target);
      listener?.();
    }
  });
  return firstShared;
}

/**
 * Turns true once `element` has been on screen, and stays true; the element is then no longer
 * watched. True at once where there is no observer.
 */
export function useSeenOnce(element: Ref<Element | null>): Ref<boolean> {
  const seen = ref(typeof IntersectionObserver === 'undefined');
  let watched: Element | null = null;
  const stop = () => {
    if (!watched) return;
    firstShared?.unobserve(watched);
    firstListeners.delete(watched);
    watched = null;
  };
  if (seen.value) return seen;
  const stopWatch = watch(
    element,
    (target) => {
      if (target === watched) return;
      stop();
      if (!target || seen.value) return;
      watched = target;
      firstListeners.set(target, () => {
        watched = null;
        seen.value = true;
        stopWatch();
      });
      firstObserver().observe(target);
    },
    { immediate: true, flush: 'post' },
  );
  onScopeDispose(stop);
  return seen;
}
