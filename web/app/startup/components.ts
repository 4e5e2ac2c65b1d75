// The virtual scroller and the masonry wall, loaded when a screen first uses them.
import { defineAsyncComponent, type App } from 'vue';

export function registerListComponents(app: App): void {
  app.component(
    'RecycleScroller',
    defineAsyncComponent(() => import('vue-virtual-scroller').then((m) => m.RecycleScroller)),
  );
  app.component(
    'DynamicScroller',
    defineAsyncComponent(() => import('vue-virtual-scroller').then((m) => m.DynamicScroller)),
  );
  app.component(
    'DynamicScrollerItem',
    defineAsyncComponent(() => import('vue-virtual-scroller').then((m) => m.DynamicScrollerItem)),
  );
  app.component(
    'MasonryWall',
    defineAsyncComponent(() => import('@yeger/vue-masonry-wall').then((m) => m.MasonryWall)),
  );
}
