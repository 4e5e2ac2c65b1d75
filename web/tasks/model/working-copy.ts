// The task editor's working copy: the task being edited, kept apart from the store's copy so that
// closing without saving leaves the stored values as they were.
import { documentOf, parseDocumentText } from '../../core/model/entry-document';
import { initialWorkProperties } from '../../core/model/work-items';
import type { TaskRecord } from './task';

const EMPTY_DOCUMENT = { type: 'doc', content: [{ type: 'paragraph' }] };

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
      const document = documentOf(task);
      // A stored text that is no document leaves the task itself as the copy.
      if (!document) return task;
      copy.content = JSON.parse(JSON.stringify(document));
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
  // A copy: the stored document is shared by every record that holds the same text.
  if (task.content && typeof task.content === 'object') copy.content = JSON.parse(JSON.stringify(task.content));
  else if (typeof task.content === 'string') {
    const document = parseDocumentText(task.content);
    if (document) copy.content = document;
  }
  if (!copy.title && task.title) copy.title = task.title;
  const daily = task.attributes?.daily;
  if (daily && typeof daily === 'object') {
    copy.attributes = copy.attributes ?? {};
    copy.attributes.daily = { ...(copy.attributes.daily ?? {}), ...daily };
  }
}
