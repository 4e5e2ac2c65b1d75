// The task editor's working copy: the task being edited, kept apart from the store's copy so that
// closing without saving leaves the stored values as they were.
import { initialWorkProperties } from '../../shell/model/work-items';
import type { TaskRecord } from './task';

const EMPTY_DOCUMENT = { type: 'doc', content: [{ type: 'paragraph' }] };

function parsed(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

/** The copy the editor starts from: a deep copy of a saved task, else a new task of the user. */
export function initialWorkingCopy(
  task: TaskRecord | null | undefined,
  organizationId: string | null | undefined,
  uid: string | null | undefined,
): TaskRecord {
  if (task?.createdAt) {
    // Through JSON: the task may be a reactive proxy, which structuredClone refuses.
    const copy = JSON.parse(JSON.stringify(task)) as TaskRecord;
    if (typeof task.contentAsJsonString === 'string') {
      const document = parsed(task.contentAsJsonString);
      // A stored text that is no document leaves the task itself as the copy.
      if (!document.ok) return task;
      copy.content = document.value;
    }
    return copy;
  }
  return {
    id: null,
    title: '',
    organizationId: (organizationId ?? null) as string | undefined,
    content: JSON.parse(JSON.stringify(EMPTY_DOCUMENT)),
    properties: { WORK: initialWorkProperties(uid) },
  } as TaskRecord;
}

/** Takes over what a changed task brings: its content, its title when the copy has none, its daily attributes. */
export function mergeIntoWorkingCopy(copy: TaskRecord, task: TaskRecord | null | undefined): void {
  if (!task) return;
  if (task.content && typeof task.content === 'object') copy.content = task.content;
  else if (typeof task.content === 'string') {
    const document = parsed(task.content);
    if (document.ok) copy.content = document.value;
  }
  if (!copy.title && task.title) copy.title = task.title;
  const daily = task.attributes?.daily;
  if (daily && typeof daily === 'object') {
    copy.attributes = copy.attributes ?? {};
    copy.attributes.daily = { ...(copy.attributes.daily ?? {}), ...daily };
  }
}
