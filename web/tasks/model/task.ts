// The task as the task screens read it: a widget record with its work properties and tags.
import type { EntryWidget } from '../../core/model/records';
import type { TaskTag, WorkValue } from '../../core/model/records';

export type { TaskTag, WorkValue };

/** A task: an entry with its work properties and tags. */
export type TaskRecord = EntryWidget;

export const UNTITLED = 'Untitled';
export const SAVE_TASK_FAILED = 'Failed to save task. Please try again later.';
export const ORGANIZATION_REQUIRED = 'Organization is required';

export function taskAssignees(task: TaskRecord | null | undefined): string[] {
  const value = task?.properties?.WORK?.assignee?.value;
  return Array.isArray(value) ? value.filter((uid): uid is string => typeof uid === 'string') : [];
}

export function taskTags(task: TaskRecord | null | undefined): TaskTag[] {
  return Array.isArray(task?.taskTags) ? task.taskTags : [];
}

/** A saved task has `createdAt`; one without it is new or an unsaved suggestion. */
export function isSaved(task: TaskRecord | null | undefined): boolean {
  return Boolean(task?.createdAt);
}
