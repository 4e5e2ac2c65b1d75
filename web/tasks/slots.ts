// The task screens' components that other screens show through the core's slots, and the goals
// client the AI tools store goal reports with.
import { defineAsyncComponent } from 'vue';
import { offerAiToolExtensions } from '../core/ai-tool-extensions';
import { fillSlot } from '../core/ui/slots';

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
  fillSlot(
    'taskPicker',
    defineAsyncComponent(() => import('./components/TasksEntry.vue')),
  );
  fillSlot(
    'entryTaskRow',
    defineAsyncComponent(() => import('./components/EntryTaskRow.vue')),
  );
  fillSlot(
    'peoplePicker',
    defineAsyncComponent(() => import('./components/UserAssignModal.vue')),
  );
  offerAiToolExtensions({
    createGoal: async (goal) => (await import('./goals/useGoals')).useGoals().createGoal(goal),
  });
}
