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
