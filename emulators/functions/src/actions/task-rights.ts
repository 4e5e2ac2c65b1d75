// What an assignee may do to a colleague's task: change what the task row changes (status,
// priority, due date, assignees). Its title, description and everything else stay with its author.
import { isObject } from "../framework/payload";
import { StoredWidget, isVisibleTo, toWidget } from "../store/widgets";

const ASSIGNEE_FIELDS = ["status", "priority", "dueDate", "assignee"];

function workOf(record: Record<string, unknown>): Record<string, unknown> {
  const properties = record.properties;
  return isObject(properties) && isObject(properties.WORK) ? properties.WORK : {};
}

// The uids in the stored task's assignee property, as the task row reads them.
export function isAssignee(stored: StoredWidget, uid: string): boolean {
  if (stored.dailyType !== "task" || !isVisibleTo(stored, uid)) return false;
  const assignee = workOf(stored.record).assignee;
  return isObject(assignee) && Array.isArray(assignee.value) && assignee.value.includes(uid);
}

// Clients send absent fields as null and objects in any key order, so both count as the same value.
function sameValue(a: unknown, b: unknown): boolean {
  if (a === null || a === undefined || b === null || b === undefined) {
    return (a === null || a === undefined) && (b === null || b === undefined);
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => sameValue(v, b[i]));
  }
  if (isObject(a) && isObject(b)) {
    return [...new Set([...Object.keys(a), ...Object.keys(b)])].every((key) => sameValue(a[key], b[key]));
  }
  return a === b;
}

// The entry as the author's rights protect it: without its edit time and the assignee fields, with
// its document parsed so that a re-sent unchanged description compares equal.
function protectedPart(stored: StoredWidget): Record<string, unknown> {
  const { updatedAt: _updated, contentAsJsonString, properties, ...rest } = toWidget(stored);
  const work = { ...workOf(stored.record) };
  for (const field of ASSIGNEE_FIELDS) delete work[field];
  const groups = isObject(properties) ? properties : {};
  return {
    ...rest,
    document: typeof contentAsJsonString === "string" ? JSON.parse(contentAsJsonString) : null,
    properties: { ...groups, WORK: work },
  };
}

export function onlyAssigneeFieldsChanged(before: StoredWidget, after: StoredWidget): boolean {
  return sameValue(protectedPart(before), protectedPart(after));
}
