// The widget loader queue: ids of records that are shown but not loaded yet are gathered for
// 100 ms and fetched in one FETCH_DATA request per target. One queue per page, created by the
// root component and provided under "dataLoader".
import { hasInjectionContext, inject, onScopeDispose, ref, watch, type InjectionKey, type Ref } from 'vue';
import { sendAction, type CallableClient } from '../gateway/callables';
import type { FetchedRow } from '../gateway/replies';
import { reportError } from '../report-error';
import type { Widget } from './types';
import { entriesClient } from '../gateway/callable-client';

export const DATA_LOADER = 'dataLoader' as unknown as InjectionKey<WidgetLoader>;
export const QUEUE_DEBOUNCE_MS = 100;
export const TASKS_TARGET = 'tasks';

export interface QueuedWidget {
  id: string;
  target: string;
}

export type { FetchedRow };

/** What the loader needs of the store. */
export interface LoaderStore {
  activeOrganizationId: () => string | undefined;
  existsInTasks: (id: string) => boolean;
  addTaskToLocalState: (task: Widget) => void;
}

export interface WidgetLoader {
  widgetsQueue: Ref<QueuedWidget[]>;
  queueIsPending: Ref<boolean>;
  failedWidgets: Ref<string[]>;
  /** Records of targets other than "tasks", by id; the store has no list for them. */
  loadedWidgets: Ref<Record<string, Widget>>;
  addToWidgetsQueue: (item: QueuedWidget) => void;
  fetchData: (ids: string[], workspaces?: string[], target?: string) => Promise<FetchedRow[]>;
  dispose: () => void;
}

export interface LoaderOptions {
  store: LoaderStore;
  client?: () => Promise<CallableClient>;
}

export function createWidgetLoader({ store, client = entriesClient }: LoaderOptions): WidgetLoader {
  const widgetsQueue = ref<QueuedWidget[]>([]);
  const queueIsPending = ref(false);
  const failedWidgets = ref<string[]>([]);
  const loadedWidgets = ref<Record<string, Widget>>({});

  const isLoaded = (id: string, target: string) =>
    target === TASKS_TARGET ? store.existsInTasks(id) : id in loadedWidgets.value;

  function addToWidgetsQueue(item: QueuedWidget): void {
    if (item.target === TASKS_TARGET && store.existsInTasks(item.id)) return;
    widgetsQueue.value.push({ id: item.id, target: item.target });
  }

  async function fetchData(ids: string[], workspaces: string[] = [], target = TASKS_TARGET): Promise<FetchedRow[]> {
    const reply = await sendAction(await client(), 'dailyInit', 'FETCH_DATA', {
      setOrganizationId: store.activeOrganizationId(),
      widgets: ids,
      workspaces,
    });
    const rows = reply;
    for (const row of rows) {
      if (row.data) {
        const widget = row.data;
        if (target === TASKS_TARGET) store.addTaskToLocalState(widget);
        else loadedWidgets.value = { ...loadedWidgets.value, [row.id]: widget };
      }
      if (row.exists === false && !failedWidgets.value.includes(row.id)) failedWidgets.value.push(row.id);
    }
    return rows;
  }

  // Takes every queued id out of the queue and groups them by target, dropping the ones known to be
  // missing or already loaded. Every target is fetched, so no queued id is lost.
  function takeQueue(): Map<string, string[]> {
    const byTarget = new Map<string, string[]>();
    for (const { id, target } of widgetsQueue.value.splice(0)) {
      if (failedWidgets.value.includes(id) || isLoaded(id, target)) continue;
      const ids = byTarget.get(target) ?? [];
      if (!ids.includes(id)) ids.push(id);
      byTarget.set(target, ids);
    }
    return byTarget;
  }

  async function runQueue(): Promise<void> {
    if (widgetsQueue.value.length === 0 || queueIsPending.value) return;
    queueIsPending.value = true;
    try {
      const batches = [...takeQueue()].map(([target, ids]) => fetchData(ids, [], target).catch(reportError));
      await Promise.all(batches);
    } finally {
      queueIsPending.value = false;
    }
  }

  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = watch(
    [widgetsQueue, queueIsPending],
    () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        runQueue().catch(reportError);
      }, QUEUE_DEBOUNCE_MS);
    },
    { deep: true },
  );

  function dispose(): void {
    stop();
    if (timer !== undefined) clearTimeout(timer);
  }

  return { widgetsQueue, queueIsPending, failedWidgets, loadedWidgets, addToWidgetsQueue, fetchData, dispose };
}

/** The root component's call: creates the page's queue and stops it with the root's scope. */
export function createPageWidgetLoader(options: LoaderOptions): WidgetLoader {
  const loader = createWidgetLoader(options);
  onScopeDispose(loader.dispose);
  return loader;
}

export function useWidgetLoader(): WidgetLoader | null {
  return hasInjectionContext() ? inject(DATA_LOADER, null) : null;
}
