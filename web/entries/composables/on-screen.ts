// Whether an element is on screen, through observers shared by every caller: a long list would
// otherwise hold an observer per row.
import { onScopeDispose, ref, watch, type Ref } from 'vue';

// A report answers whether to keep watching the element.
type Report = (onScreen: boolean) => boolean;

/** One observer for all its callers; `follow` watches the element a ref holds while reports ask to. */
function sharedObserver() {
  let shared: IntersectionObserver | null = null;
  const reports = new WeakMap<Element, (onScreen: boolean) => void>();
  return function follow(element: Ref<Element | null>, report: Report): void {
    let watched: Element | null = null;
    const stop = () => {
      if (!watched) return;
      shared?.unobserve(watched);
      reports.delete(watched);
      watched = null;
    };
    const stopWatch = watch(
      element,
      (target) => {
        if (target === watched) return;
        stop();
        if (!target || typeof IntersectionObserver === 'undefined') return;
        watched = target;
        reports.set(target, (onScreen) => {
          if (report(onScreen)) return;
          stop();
          stopWatch();
        });
        shared ??= new IntersectionObserver((records) => {
          for (const record of records) reports.get(record.target)?.(record.isIntersecting);
        });
        shared.observe(target);
      },
      { immediate: true, flush: 'post' },
    );
    onScopeDispose(stop);
  };
}

const followOnScreen = sharedObserver();
const followUntilSeen = sharedObserver();

/**
 * Follows `element` on and off the screen. True until the first report, and always true where
 * there is no observer, so that whatever it gates starts as if on screen.
 */
export function useOnScreen(element: Ref<Element | null>): Ref<boolean> {
  const onScreen = ref(true);
  followOnScreen(element, (value) => {
    onScreen.value = value;
    return true;
  });
  return onScreen;
}

/**
 * Turns true once `element` has been on screen, and stays true; the element is then no longer
 * watched. True at once where there is no observer.
 */
export function useSeenOnce(element: Ref<Element | null>): Ref<boolean> {
  const seen = ref(typeof IntersectionObserver === 'undefined');
  if (seen.value) return seen;
  followUntilSeen(element, (onScreen) => {
    if (!onScreen) return true;
    seen.value = true;
    return false;
  });
  return seen;
}

/**
 * Whether the browser renders an element with `content-visibility: auto`, from its own reports:
 * false while it skips the element's contents, whose sizes then cannot change. Always true where
 * the browser does not report it.
 */
export function useRendered(element: Ref<Element | null>): Ref<boolean> {
  const rendered = ref(true);
  const onChange = (event: Event) => {
    if (event.target === event.currentTarget)
      rendered.value = !(event as ContentVisibilityAutoStateChangeEvent).skipped;
  };
  watch(
    element,
    (target, previous) => {
      previous?.removeEventListener('contentvisibilityautostatechange', onChange);
      target?.addEventListener('contentvisibilityautostatechange', onChange);
    },
    { immediate: true, flush: 'post' },
  );
  onScopeDispose(() => element.value?.removeEventListener('contentvisibilityautostatechange', onChange));
  return rendered;
}
