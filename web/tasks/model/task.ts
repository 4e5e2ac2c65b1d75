// The task as the task screens read it: a widget record with its work properties and tags.
import type { EntryWidget } from '../../entries/model/widget';
import type { ServiceTimestamp, StatusValue } from '../../shell/model/work-items';

export interface TaskTag {
  id: string;
  name: string;
  color?: string;
  /** Set on a tag taken from the organization's list into a task. */
  oldId?: string;
}

export interface WorkValue<T> {
  value: T;
  updatedAt?: unknown;
  lastUpdateBy?: string | null;
  lastUpdateType?: string;
}

export interface TaskRecord extends EntryWidget {
  properties?: {
    WORK?: {
      status?: WorkValue<StatusValue | string>;
      priority?: WorkValue<string | null>;
      dueDate?: WorkValue<string | null>;
      assignee?: WorkValue<string[] | null>;
      [name: string]: WorkValue<unknown> | undefined;
    };
    [group: string]: unknown;
  };
  taskTags?: TaskTag[] | null;
  createdAt?: ServiceTimestamp | string;
  updatedAt?: ServiceTimestamp;
}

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
