// The day's task picker's lists, derived from the daily update and the store. Pure functions.
import { TaskStatusId } from '../../core/model/work-items';
import type { DailyTaskRef } from '../../core/model/records';
import { taskStatusId } from './status';
import type { TaskRecord } from './task';
import { taskAssignees } from './task';

export interface TodayTask extends DailyTaskRef {
  /** The store's copy of the task, or the pair itself when the store lacks it. */
  document: TaskRecord | DailyTaskRef;
}

interface EntryLike {
  id?: string | null;
  createdAt?: { _seconds?: number } | string | null;
  attributes?: { daily?: { tasks?: unknown } } | null;
}

const seconds = (stamp: unknown): number | undefined => {
  const value = (stamp as { _seconds?: unknown } | null | undefined)?._seconds;
  return typeof value === 'number' ? value : undefined;
};

function pairsOf(entry: EntryLike | null | undefined): DailyTaskRef[] {
  const tasks = entry?.attributes?.daily?.tasks;
  if (!Array.isArray(tasks)) return [];
  return tasks
    .filter((pair): pair is DailyTaskRef => typeof pair?.id === 'string')
    .map((pair) => ({ id: pair.id, status: pair.status }));
}

/** The day's list from the entry, each status the store's current one when the store has the task. */
export function readDayList(entry: EntryLike | null | undefined, storeTasks: readonly TaskRecord[]): DailyTaskRef[] {
  return pairsOf(entry).map((pair) => {
    const stored = storeTasks.find((task) => task.id === pair.id);
    const status = stored ? taskStatusId(stored) : undefined;
    return { id: pair.id, status: status ?? pair.status };
  });
}

/** The user's assigned tasks outside the day's list, by status id, newest update first. */
export function openTasksByStatus(
  assigned: readonly TaskRecord[],
  dayList: readonly DailyTaskRef[],
  uid: string,
): Map<string, TaskRecord[]> {
  const groups = new Map<string, TaskRecord[]>();
  for (const task of assigned) {
    if (!task.id || dayList.some((pair) => pair.id === task.id)) continue;
    if (!taskAssignees(task).includes(uid)) continue;
    const status = taskStatusId(task) ?? '';
    groups.set(status, [...(groups.get(status) ?? []), task]);
  }
  for (const group of groups.values()) {
    group.sort((a, b) => (seconds(b.updatedAt) ?? 0) - (seconds(a.updatedAt) ?? 0));
  }
  return groups;
}

/** The user's daily update created closest before this one (before now when it has no time), other than itself. */
export function previousDailyUpdate<E extends EntryLike>(
  myUpdates: readonly E[],
  entry: EntryLike | null | undefined,
  now: Date = new Date(),
): E | undefined {
  const reference = seconds(entry?.createdAt) ?? now.getTime() / 1000;
  let best: E | undefined;
  for (const update of myUpdates) {
    if (entry?.id && update.id === entry.id) continue;
    const created = seconds(update.createdAt);
    if (created === undefined || created >= reference) continue;
    if (!best || created > (seconds(best.createdAt) ?? -Infinity)) best = update;
  }
  return best;
}

/** The previous update's tasks that are not in the day's list. */
export function previousTasks(previous: EntryLike | undefined, dayList: readonly DailyTaskRef[]): DailyTaskRef[] {
  return pairsOf(previous).filter((pair) => !dayList.some((own) => own.id === pair.id));
}

/** The open in-progress tasks, then the day's list; each id once; each with its document. */
export function todayList(
  openGroups: Map<string, TaskRecord[]>,
  dayList: readonly DailyTaskRef[],
  storeTasks: readonly TaskRecord[],
): TodayTask[] {
  const inProgress = (openGroups.get(TaskStatusId.InProgress) ?? []).map((task) => ({
    id: task.id as string,
    status: TaskStatusId.InProgress as string,
  }));
  const seen = new Set<string>();
  const list: TodayTask[] = [];
  for (const pair of [...inProgress, ...dayList]) {
    if (seen.has(pair.id)) continue;
    seen.add(pair.id);
    list.push({ ...pair, document: storeTasks.find((task) => task.id === pair.id) ?? pair });
  }
  return list;
}

/** The "All tasks" part: the open Todo tasks, then the open Backlog tasks. */
export function futureTasks(openGroups: Map<string, TaskRecord[]>): TaskRecord[] {
  return [...(openGroups.get(TaskStatusId.ToDo) ?? []), ...(openGroups.get(TaskStatusId.Backlog) ?? [])];
}

const squeeze = (text: string) => text.replace(/\s+/g, ' ').trim();

/** The two context messages the suggestions get about the user's tasks. */
export function suggestionContext(
  today: readonly TodayTask[],
  storeTasks: readonly TaskRecord[],
  uid: string,
): Array<{ role: 'user'; content: string }> {
  const todayTitles = today.map((task) => (task.document as TaskRecord).title);
  const todayText = today.map((task) => `${(task.document as TaskRecord).title} (status=${task.status})`).join(', ');
  const planned = storeTasks
    .filter((task) => task.ownerId === uid)
    .filter((task) => {
      const status = taskStatusId(task);
      return status !== TaskStatusId.Completed && status !== TaskStatusId.Canceled;
    })
    .filter((task) => !todayTitles.includes(task.title))
    .map((task) => `${task.title} (status=${taskStatusId(task) ?? 'N/A'})`)
    .join(', ');
  return [
    {
      role: 'user',
      content: squeeze(
        `Today I will work on following tasks: ${todayText} . Don't duplicate these tasks in your suggestions.`,
      ),
    },
    {
      role: 'user',
      content: squeeze(
        `I have following tasks planned for next days: ${planned}. If you you find match in those tasks please use exactly same title. But always firstly try to suggest new relevant tasks.`,
      ),
    },
  ];
}

const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';

/** Ten characters drawn uniformly from digits and letters, to give each picker its own trigger. */
export function randomId(length = 10, random: () => number = Math.random): string {
  let id = '';
  for (let i = 0; i < length; i += 1) id += ID_ALPHABET[Math.floor(random() * ID_ALPHABET.length)];
  return id;
}
