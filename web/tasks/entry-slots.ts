// The entry screens show tasks through components they do not import: the task row on an entry
// card, the day's task list of the daily update's "tasks" step and the user picker of the notes filters.
import { defineAsyncComponent } from 'vue';
import { setEntryTaskRow } from '../entries/components/entry-task-row';
import { setPeoplePicker } from '../entries/components/people-picker';
import { setTasksEntryComponent } from '../entries/composables/tasks-step';

export function installTaskSlots(): void {
  setEntryTaskRow(defineAsyncComponent(() => import('./components/EntryTaskRow.vue')));
  setTasksEntryComponent(defineAsyncComponent(() => import('./components/TasksEntry.vue')));
  setPeoplePicker(defineAsyncComponent(() => import('./components/UserAssignModal.vue')));
}
