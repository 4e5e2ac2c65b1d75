// How a task's status, priority and due date are shown: lookups in the work-item tables, the circle's
// colours, the relative time of the meta line and the due day's text. Pure functions.
import {
  StatusCategory,
  TASK_PRIORITIES,
  TASK_STATUSES,
  TaskStatusId,
  type TaskPriority,
  type TaskStatus,
} from '../../core/model/work-items';
import { formatDate } from '../../core/model/date-format';
import type { TaskRecord } from './task';

export const COMPLETED_BACKGROUND = '#00c586';

/** The statuses the status picker offers, in its order. */
export const PICKER_STATUS_IDS: readonly string[] = [
  TaskStatusId.Backlog,
  TaskStatusId.ToDo,
  TaskStatusId.InProgress,
  TaskStatusId.Completed,
];

const PICKER_BACKGROUNDS: Readonly<Record<string, string>> = {
  [TaskStatusId.Backlog]: 'rgba(245, 245, 250, 1)',
  [TaskStatusId.ToDo]: 'rgba(230, 241, 255, 1)',
  [TaskStatusId.InProgress]: 'rgba(255, 246, 230, 1)',
};

const STATUS_TEXTS: Readonly<Record<string, string>> = {
  [TaskStatusId.ToDo]: 'Todo',
  [TaskStatusId.InProgress]: 'In progress',
  [TaskStatusId.Completed]: 'Completed',
  [TaskStatusId.Backlog]: 'Backlog',
};

type StatusLike = string | { id?: unknown; category?: unknown } | null | undefined;

/** The stored status value of a task: an object of `id` and `category`, or a bare id. */
export function taskStatusValue(task: TaskRecord | null | undefined): StatusLike {
  return (task?.properties?.WORK?.status?.value as StatusLike) ?? null;
}

export function taskStatusId(task: TaskRecord | null | undefined): string | undefined {
  const value = taskStatusValue(task);
  if (typeof value === 'string') return value;
  return typeof value?.id === 'string' ? value.id : undefined;
}

/** The status record: by id, else the first of the same category; none when neither matches. */
export function findStatus(value: StatusLike): TaskStatus | undefined {
  if (value === null || value === undefined) return undefined;
  const id = typeof value === 'string' ? value : value.id;
  const byId = TASK_STATUSES.find((status) => status.id === id);
  if (byId) return byId;
  const category = typeof value === 'object' ? value.category : undefined;
  return category === undefined ? undefined : TASK_STATUSES.find((status) => status.category === category);
}

export function statusCategoryOf(statusId: string): string {
  return TASK_STATUSES.find((status) => status.id === statusId)?.category ?? StatusCategory.Active;
}

export function statusText(statusId: string | undefined): string {
  if (statusId === undefined) return '';
  return STATUS_TEXTS[statusId] ?? statusId;
}

export interface CircleStyle {
  borderColor: string;
  color: string;
  backgroundColor: string;
}

/** The status circle of a row; null when the status is unknown (no styling). */
export function statusCircleStyle(value: StatusLike, dark: boolean): CircleStyle | null {
  const status = findStatus(value);
  if (!status) return null;
  let backgroundColor: string;
  if (status.id === TaskStatusId.Completed) backgroundColor = COMPLETED_BACKGROUND;
  else if (dark) backgroundColor = `${status.color}66`;
  else backgroundColor = status.bgColor || `${status.color}20`;
  return { borderColor: status.color, color: status.color, backgroundColor };
}

/** The circle of a status in the status picker. */
export function pickerCircleStyle(statusId: string, dark: boolean): CircleStyle | null {
  const status = findStatus(statusId);
  if (!status) return null;
  let backgroundColor: string;
  if (status.id === TaskStatusId.Completed) backgroundColor = COMPLETED_BACKGROUND;
  else if (dark) backgroundColor = `${status.color}66`;
  else backgroundColor = PICKER_BACKGROUNDS[status.id] ?? status.bgColor;
  return { borderColor: status.color, color: status.color, backgroundColor };
}

export function findPriority(id: unknown): TaskPriority | undefined {
  return TASK_PRIORITIES.find((priority) => priority.id === id);
}

function secondsOf(stamp: unknown): number | undefined {
  const seconds = (stamp as { _seconds?: unknown } | null | undefined)?._seconds;
  return typeof seconds === 'number' && Number.isFinite(seconds) ? seconds : undefined;
}

/** When the status last changed: the status's `updatedAt`, else the task's, else its creation. */
export function statusChangedSeconds(task: TaskRecord): number | undefined {
  return secondsOf(task.properties?.WORK?.status?.updatedAt) ?? secondsOf(task.updatedAt) ?? secondsOf(task.createdAt);
}

/**
 * A past moment in words relative to now, with the thresholds of the common date libraries:
 * "a few seconds ago", "a minute ago", "5 minutes ago", "an hour ago", "3 days ago", "a year ago".
 * A moment in the future reads "in ..." the same way.
 */
export function relativeTime(seconds: number, now: Date = new Date()): string {
  const delta = now.getTime() / 1000 - seconds;
  const future = delta < 0;
  const s = Math.abs(delta);
  const m = s / 60;
  const h = m / 60;
  const d = h / 24;
  let words: string;
  if (s < 45) words = 'a few seconds';
  else if (s < 90) words = 'a minute';
  else if (m < 45) words = `${Math.round(m)} minutes`;
  else if (m < 90) words = 'an hour';
  else if (h < 22) words = `${Math.round(h)} hours`;
  else if (h < 36) words = 'a day';
  else if (d < 26) words = `${Math.round(d)} days`;
  else if (d < 46) words = 'a month';
  else if (d < 320) words = `${Math.max(2, Math.round(d / 30.4))} months`;
  else if (d < 548) words = 'a year';
  else words = `${Math.round(d / 365)} years`;
  return future ? `in ${words}` : `${words} ago`;
}

/** The stored form of a due day: the date's default text in local time ("Wed May 07 2025 00:00:00 GMT+..."). */
export function dueDateText(date: Date | null): string | null {
  return date ? date.toString() : null;
}

/** The due day read back from its stored text (or any date text); null when it is none. */
export function parseDueDate(text: unknown): Date | null {
  if (typeof text !== 'string' || text === '') return null;
  // The zone name in parentheses is for people; the offset before it is what counts.
  const date = new Date(text.replace(/\s*\([^)]*\)\s*$/, ''));
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The date picker's value ("YYYY-MM-DD" or a full ISO text) as a local day. */
export function pickerValueToDate(value: string | null | undefined): Date | null {
  if (!value) return null;
  const day = /^(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (!day) return null;
  return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
}

/** A local day as the date picker's value. */
export function dateToPickerValue(date: Date): string {
  return formatDate(date, 'YYYY-MM-DD');
}

/** The due day as a row shows it: the short month and the two-digit day ("May 07"). */
export function dueDateLabel(text: unknown): string | null {
  const date = parseDueDate(text);
  return date ? formatDate(date, 'MMM DD') : null;
}
