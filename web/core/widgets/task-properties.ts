// The task property updates: each makes a copy of the record with the new property value record;
// with persist the arguments are checked first and the copy is saved.
import { reportError } from '../report-error';
import type { Daily } from '../store/useDaily';
import type { Widget } from '../store/types';
import type { EntryWidget } from '../model/records';
import { withLocalUpdatedAt, withProperty } from './properties';
import { isJiraTask, type JiraMirror } from './jira-mirror';
import type { WidgetCalls } from './widget-calls';

function requireTask(widget: EntryWidget | null | undefined, value: unknown, message: string, valueRequired = true) {
  if (!widget || !widget.id || !widget.organizationId || (valueRequired && (value === null || value === undefined))) {
    throw new Error(message);
  }
}

export function taskPropertyUpdates(
  daily: Daily,
  uid: () => string | null,
  calls: Pick<WidgetCalls, 'store'>,
  jira: JiraMirror,
) {
  const updateProperty = <W extends EntryWidget>(
    widget: W,
    path: string,
    value: unknown,
  ): W & { properties: Record<string, unknown> } => withProperty(widget, path, value, uid());

  async function persistProperties(widget: EntryWidget): Promise<void> {
    await calls.store({ id: widget.id, properties: widget.properties, organizationId: widget.organizationId });
  }

  /** Priority may be cleared (null); the other properties need a value to be saved. */
  async function updateAt(
    widget: EntryWidget,
    path: string,
    value: unknown,
    persist: boolean,
    invalid: string,
    valueRequired = true,
  ) {
    if (persist) requireTask(widget, value, invalid, valueRequired);
    const updated = updateProperty(widget, path, value);
    if (persist) await persistProperties(updated);
    return updated;
  }

  async function updateStatus(widget: EntryWidget, statusId: string, category: string, persist = true) {
    if (persist) requireTask(widget, statusId, 'Invalid task or status');
    const updated = withLocalUpdatedAt(updateProperty(widget, 'WORK.status', { id: statusId, category }));
    if (!persist) return updated;
    daily.updateTaskInLocalState(updated as Widget);
    if (isJiraTask(updated)) jira.update(updated).catch(reportError);
    await persistProperties(updated);
    return updated;
  }

  return {
    updateProperty,
    updateStatus,
    updatePriority: (widget: EntryWidget, priority: unknown, persist = false) =>
      updateAt(widget, 'WORK.priority', priority, persist, 'Invalid widget.', false),
    updateAssignee: (widget: EntryWidget, assignee: string[] | null | undefined, persist = true) =>
      updateAt(widget, 'WORK.assignee', assignee, persist, 'Invalid task or assignee'),
    updateDueDate: (widget: EntryWidget, dueDate: unknown, persist = false) =>
      updateAt(widget, 'WORK.dueDate', dueDate, persist, 'Invalid widget or dueDate'),
  };
}
