// Local patches of the INIT_APP reply after the client changed something on the service.
// A list that is absent stays absent unless a function says otherwise.
import { toRaw } from 'vue';
import type { DailyReply, Label, SearchHit, ViewedMark, Widget } from './types';
import { uniqueById } from './derived';

export type WidgetKind = 'task' | 'goal' | string;

function newHit(document: Widget): SearchHit {
  return { document, highlight: {}, text_match: 0 };
}

function replaceById<T extends { id: string }>(list: T[] | undefined, item: T): void {
  if (!list) return;
  const index = list.findIndex((entry) => entry.id === item.id);
  if (index >= 0) list[index] = item;
}

export function updateLabel(actual: DailyReply, label: Label): void {
  const labels = actual.labels;
  if (!labels) return;
  const index = labels.findIndex((entry) => entry.id === label.id);
  if (index >= 0) labels[index] = label;
  else labels.push(label);
}

export function setLabels(actual: DailyReply, labels: readonly Label[]): void {
  actual.labels = uniqueById(labels);
}

export function existsInTasks(actual: DailyReply, id: string): boolean {
  return actual.tasks?.results?.[0]?.hits?.some((hit) => hit.document.id === id) ?? false;
}

export function addTask(actual: DailyReply, task: Widget): void {
  const hits = actual.tasks?.results?.[0]?.hits;
  if (hits) {
    hits.unshift(newHit(task));
    return;
  }
  actual.tasks = { results: [{ hits: [newHit(task)], found: 1, page: 1, facet_counts: [] }] };
}

export function updateTask(actual: DailyReply, task: Widget): void {
  const first = actual.tasks?.results?.[0];
  if (!first?.hits) return;
  const hits = first.hits.map((hit) => (hit.document.id === task.id ? { ...hit, document: task } : hit));
  // A new object so that watchers of `tasks` fire.
  actual.tasks = { ...actual.tasks, results: [{ ...first, hits }] };
}

/**
 * Many tasks at once, as a search reply brings them: each known task is replaced and each unknown one
 * goes first, as `updateTask` and `addTask` one by one would leave them, but with one new list and one
 * write, so the screens that derive from `tasks` recompute once instead of once per task.
 */
export function mergeTasks(actual: DailyReply, tasks: readonly Widget[]): void {
  if (!tasks.length) return;
  const first = actual.tasks?.results?.[0];
  if (!first?.hits) {
    const [head, ...rest] = tasks;
    addTask(actual, head!);
    return mergeTasks(actual, rest);
  }
  const incoming = new Map<string, Widget>();
  for (const task of tasks) incoming.set(task.id, task);
  // Read through the raw list: looking at every hit through the reactive proxy costs more than the copy.
  const known = toRaw(first.hits);
  const hits = known.map((hit) => {
    const task = incoming.get(hit.document.id);
    if (!task) return hit;
    incoming.delete(task.id);
    return { ...hit, document: task };
  });
  const added = [...incoming.values()].reverse().map(newHit);
  actual.tasks = { ...actual.tasks, results: [{ ...first, hits: [...added, ...hits] }] };
}

export function removeTask(actual: DailyReply, id: string): void {
  const first = actual.tasks?.results?.[0];
  if (first?.hits) first.hits = first.hits.filter((hit) => hit.document.id !== id);
}

export function updateWidget(actual: DailyReply, widget: Widget, kind: WidgetKind): void {
  if (kind === 'task') return updateTask(actual, widget);
  if (kind === 'goal') return replaceById(actual.goals, widget);
  for (const space of actual.scheduledWorkspaces ?? []) {
    for (const result of space._widgetsData?.results ?? []) {
      for (const hit of result.hits ?? []) {
        if (hit.document.id === widget.id) hit.document = widget;
      }
    }
  }
  replaceById(actual.posts, widget);
}

export function addWidget(actual: DailyReply, widget: Widget, kind: WidgetKind): void {
  if (kind === 'task') return addTask(actual, widget);
  if (kind === 'goal') {
    actual.goals?.unshift(widget);
    return;
  }
  actual.scheduledWorkspaces?.[0]?._widgetsData?.results?.[0]?.hits?.unshift(newHit(widget));
  actual.posts?.unshift(widget);
}

export function removeWidget(actual: DailyReply, id: string, kind: WidgetKind): void {
  if (kind === 'goal') {
    if (actual.goals) actual.goals = actual.goals.filter((goal) => goal.id !== id);
    return;
  }
  const first = actual.scheduledWorkspaces?.[0]?._widgetsData?.results?.[0];
  if (first?.hits) first.hits = first.hits.filter((hit) => hit.document.id !== id);
  if (actual.posts) actual.posts = actual.posts.filter((post) => post.id !== id);
}

export function setLabelLastViewed(actual: DailyReply, labelId: string, time: ViewedMark): void {
  const profile = (actual.dailyProfile ??= {});
  (profile.labelsState ??= {})[labelId] = { lastViewed: time };
}
