// The task screens' components that other screens show through the core's slots.
import { defineAsyncComponent } from 'vue';
import { fillSlot } from '../shell/ui/slots';

export function offerTaskSlots(): void {
  fillSlot(
    'taskRow',
    defineAsyncComponent(() => import('./components/TasksItem.vue')),
  );
  fillSlot(
    'taskLoader',
    defineAsyncComponent(() => import('./components/TasksSuspense.vue')),
  );
  fillSlot(
    'taskCreateInline',
    defineAsyncComponent(() => import('./components/TaskCreateInline.vue')),
  );
}
