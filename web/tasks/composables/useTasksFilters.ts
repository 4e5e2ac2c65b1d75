// The tasks page's filter state: one per page, not persisted. Every change calls the page back so
// that it installs its searches again.
import { ref } from 'vue';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDaily } from '../../core/store/useDaily';
import { defaultTasksFilters as defaultsFor, type TasksFilters } from '../model/task-search';

export function useTasksFilters(
  onChange: () => void,
  deps: { uid?: () => string | null | undefined; collaboratorIds?: () => string[] } = {},
) {
  const user = useCurrentUser();
  const uid = deps.uid ?? (() => user.value?.uid);
  const collaboratorIds =
    deps.collaboratorIds ??
    (() => {
      const daily = useDaily();
      return daily.collaborators.value.map((member) => member.uid);
    });

  const defaultTasksFilters = () => defaultsFor(uid());
  const tasksFilters = ref<TasksFilters>(defaultTasksFilters());

  function updateFilterProperty<K extends keyof TasksFilters>(key: K, value: TasksFilters[K]) {
    tasksFilters.value = { ...tasksFilters.value, [key]: value };
    onChange();
  }

  return {
    tasksFilters,
    defaultTasksFilters,
    updateFilterProperty,
    resetTasksFilters() {
      tasksFilters.value = defaultTasksFilters();
      onChange();
    },
    setAssigneeOnlyMe: () => updateFilterProperty('assignee', [uid() ?? '']),
    setAssigneeAll: () => updateFilterProperty('assignee', collaboratorIds()),
  };
}
