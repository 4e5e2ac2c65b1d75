// One section of the tasks page: its search request, paging and the ids it lists. The tasks
// themselves are the store's, so an edit anywhere shows here without a reload.
import { computed, ref, shallowRef, toRaw, type ComputedRef } from 'vue';
import type { DocumentSearchReply } from '../../core/gateway/search';
import { readEntry } from '../../core/model/records';
import type { Widget } from '../../core/store/types';
import {
  buildTaskSearchQuery,
  pageToFetch,
  totalPagesOf,
  type TaskSearchPreset,
  type TaskSearchRequest,
} from '../model/task-search';

export interface TasksStore {
  tasks: { value: ReadonlyArray<{ document: Widget }> };
  existsInTasks: (id: string) => boolean;
  /** Adds the unknown tasks and replaces the known ones, in one write. */
  mergeTasksInLocalState: (tasks: readonly Widget[]) => void;
}

// The sections of a page share one id index of the store's tasks: with thousands of tasks, four
// copies rebuilt after every store write were most of a filter change's work.
const indexes = new WeakMap<object, ComputedRef<Map<string, Widget>>>();

function taskIndex(store: TasksStore): ComputedRef<Map<string, Widget>> {
  let index = indexes.get(store.tasks);
  if (!index) {
    index = computed(() => {
      const map = new Map<string, Widget>();
      for (const hit of store.tasks.value) map.set(hit.document.id, hit.document);
      return map;
    });
    indexes.set(store.tasks, index);
  }
  return index;
}

export type SearchDocuments = (request: TaskSearchRequest) => Promise<DocumentSearchReply<unknown>>;

export function useTasksSearch(store: TasksStore, searchDocuments: SearchDocuments) {
  const totalPages = ref(0);
  const latestLoadedPage = ref(0);
  const widgetIds = ref<string[]>([]);
  const preset = shallowRef<TaskSearchPreset | null>(null);
  // Re-installing bumps this; a reply sent under an older generation is dropped.
  let generation = 0;

  const byId = taskIndex(store);
  const tasks = computed(() =>
    widgetIds.value.map((id) => byId.value.get(id)).filter((task): task is Widget => task !== undefined),
  );
  const allTasksLoaded = computed(() => latestLoadedPage.value > 0 && latestLoadedPage.value >= totalPages.value);

  async function getItems(): Promise<void> {
    const current = preset.value;
    if (!current) return;
    const own = generation;
    const page = pageToFetch(latestLoadedPage.value, tasks.value.length, current.perPage);
    const reply = await searchDocuments(buildTaskSearchQuery({ ...current, page }));
    if (own !== generation) return;
    totalPages.value = totalPagesOf(reply.found ?? 0, current.perPage);
    latestLoadedPage.value = page;
    const ids = [...widgetIds.value];
    const known = new Set(ids);
    const changed: Widget[] = [];
    for (const hit of reply.hits ?? []) {
      // Search hits enter the store here, so they are read here.
      const document = readEntry(hit.document);
      if (!document) continue;
      if (!known.has(document.id)) {
        ids.push(document.id);
        known.add(document.id);
      }
      // A copy that is already current is left alone, so that its row is not drawn again.
      const stored = byId.value.get(document.id);
      if (stored === undefined || JSON.stringify(toRaw(stored)) !== JSON.stringify(document)) changed.push(document);
    }
    // One store write for the whole page of results.
    store.mergeTasksInLocalState(changed);
    widgetIds.value = ids;
  }

  function initSearchPreset(next: TaskSearchPreset): Promise<void> {
    generation++;
    preset.value = next;
    totalPages.value = 0;
    latestLoadedPage.value = 0;
    widgetIds.value = [];
    return getItems();
  }

  return {
    initSearchPreset,
    getItems,
    tasks,
    widgetIds,
    totalPages,
    latestLoadedPage,
    allTasksLoaded,
    removeTask(id: string) {
      widgetIds.value = widgetIds.value.filter((entry) => entry !== id);
    },
    addTask(id: string) {
      if (!widgetIds.value.includes(id)) widgetIds.value = [id, ...widgetIds.value];
    },
  };
}
