// The scroller a list lives in, and whether it is scrolling.
import { inject, onMounted, onScopeDispose, provide, ref, type InjectionKey, type Ref } from 'vue';

/** Milliseconds without a scroll event after which a scroll has come to rest. */
export const SCROLL_REST_MS = 200;

type IonContentElement = HTMLElement & { getScrollElement?: () => Promise<HTMLElement> };

/** The element that scrolls `element`: the inner scroller of its `ion-content`, or null for the page. */
export async function scrollerOf(element: Element): Promise<HTMLElement | null> {
  const content = element.closest('ion-content') as IonContentElement | null;
  return content?.getScrollElement ? await content.getScrollElement() : null;
}

/**
 * True from a scroll event of the scroller around `element` until the scroll has rested for
 * `SCROLL_REST_MS`. A listener and one timer at a time: nothing here measures the page.
 */
export function useScrolling(element: Ref<Element | null>): Ref<boolean> {
  const scrolling = ref(false);
  let target: EventTarget | null = null;
  let lastScroll = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let gone = false;
  function rest() {
    const quiet = performance.now() - lastScroll;
    if (quiet >= SCROLL_REST_MS) {
      timer = undefined;
      scrolling.value = false;
    } else timer = setTimeout(rest, SCROLL_REST_MS - quiet);
  }
  function onScroll() {
    lastScroll = performance.now();
    if (timer !== undefined) return;
    scrolling.value = true;
    timer = setTimeout(rest, SCROLL_REST_MS);
  }
  onMounted(async () => {
    if (!element.value) return;
    const scroller = (await scrollerOf(element.value)) ?? window;
    if (gone) return;
    target = scroller;
    target.addEventListener('scroll', onScroll, { passive: true });
  });
  onScopeDispose(() => {
    gone = true;
    target?.removeEventListener('scroll', onScroll);
    if (timer !== undefined) clearTimeout(timer);
  });
  return scrolling;
}

const scrollingKey: InjectionKey<Ref<boolean>> = Symbol('list scrolling');

/** For a list: follows its scroller, and tells the rows inside it whether it is scrolling. */
export function provideScrolling(element: Ref<Element | null>): Ref<boolean> {
  const scrolling = useScrolling(element);
  provide(scrollingKey, scrolling);
  return scrolling;
}

/** For a row: whether the list around it is scrolling; never, outside such a list. */
export function injectScrolling(): Ref<boolean> {
  return inject(scrollingKey, () => ref(false), true);
}
