// The day's task list of the daily update's "tasks" step. The tasks screens register it here, so
// the editor does not depend on them; until then the step shows the summary alone.
import { markRaw, shallowRef, type Component } from 'vue';

const tasksEntry = shallowRef<Component | null>(null);

export function setTasksEntryComponent(component: Component | null): void {
  tasksEntry.value = component ? markRaw(component) : null;
}

export function useTasksEntryComponent() {
  return tasksEntry;
}
