// The entry record ("widget") as the client reads and writes it, and the pure rules around it:
// type inference, the save request and the texts built from a record.
import type { DailyAttributes, DailyTaskRef, EntryWidget } from '../../core/model/records';
import { formatDate } from '../../core/model/date-format';

export type DailyType = 'today' | 'note' | 'task';
export type WidgetPermissions = 'private' | 'organization';
export type { DailyAttributes, DailyTaskRef };

export type { EntryWidget };

/** Channels whose entries are private to their author. */
export const PRIVATE_LABELS: readonly string[] = ['private-meeting-notes'];

export const SAVE_FAILED_MESSAGE = 'Something went wrong. Please try again later.';

/** The entry's type: the stored one, else "today" when `daily` holds anything, else "note". */
export function entryTypeOf(widget: Pick<EntryWidget, 'attributes'> | null | undefined): string {
  const daily = widget?.attributes?.daily;
  if (daily && typeof daily === 'object') {
    if (typeof daily.type === 'string' && daily.type !== '') return daily.type;
    if (Object.keys(daily).length > 0) return 'today';
  }
  return 'note';
}

/** "private" when the entry's channel (the one given, else its own) is a private one. */
export function permissionsFor(
  widget: Pick<EntryWidget, 'attributes'> | null | undefined,
  label?: { id?: string } | null,
): WidgetPermissions {
  const labelId = label?.id ?? widget?.attributes?.label;
  return typeof labelId === 'string' && PRIVATE_LABELS.includes(labelId) ? 'private' : 'organization';
}

/** True when `uid` is among the task's assignees, who may change its properties but not its text. */
export function isTaskAssignee(
  widget: { properties?: Record<string, unknown> } | null | undefined,
  uid: string | null | undefined,
): boolean {
  const work = widget?.properties?.WORK as { assignee?: { value?: unknown } } | undefined;
  const assignees = work?.assignee?.value;
  return typeof uid === 'string' && Array.isArray(assignees) && assignees.includes(uid);
}

/** A daily update's title: the first word of the display name, " - " and the date, or "Today". */
export function dailyTitle(displayName: string | null | undefined, date: Date | null | undefined): string {
  const firstWord = (displayName ?? '').trim().split(/\s+/)[0] ?? '';
  const when = date ? formatDate(date, 'MMMM DD, YYYY') : 'Today';
  return `${firstWord} - ${when}`;
}

/** What the entry editor holds when it saves. */
export interface EditorState {
  widget: EntryWidget | null;
  type: string;
  title: string;
  /** The document object. */
  document: unknown;
  date?: Date | null;
  displayName?: string | null;
  organizationId: string;
  workspaceId: string | null;
  label?: { id?: string } | null;
  hours?: number | null;
  progress?: unknown;
  mood?: DailyAttributes['mood'] | null;
  summary?: string | null;
  tasks?: DailyTaskRef[] | null;
  taskProperties?: Record<string, unknown> | null;
}

function present(value: unknown): boolean {
  if (value === null || value === undefined || value === '' || value === 0) return false;
  if (typeof value === 'object' && !Array.isArray(value) && Object.keys(value as object).length === 0) return false;
  return true;
}

/** The `dailyCreate` request of the entry editor's save. */
export function buildSaveRequest(state: EditorState): Record<string, unknown> {
  const widget = state.widget;
  const daily: DailyAttributes = {};
  if (present(state.hours)) daily.hours = state.hours!;
  if (present(state.progress)) daily.progress = state.progress;
  if (present(state.mood)) daily.mood = state.mood!;
  if (present(state.type)) daily.type = state.type;
  if (present(state.summary)) daily.summary = state.summary!;
  if (Array.isArray(state.tasks) && state.tasks.length > 0) daily.tasks = state.tasks.map((task) => ({ ...task }));
  const attributes = { ...(widget?.attributes ?? {}), daily };
  const request: Record<string, unknown> = {
    organizationId: state.organizationId,
    workspaceId: state.workspaceId,
    content: JSON.stringify(state.document),
    title: state.type === 'today' ? dailyTitle(state.displayName, state.date) : state.title,
    id: widget?.id ?? null,
    dueDate: widget?.dueDate ?? null,
    priority: widget?.priority ?? null,
    timeOnTask: widget?.timeOnTask ?? null,
    taskTags: widget?.taskTags ?? null,
    attributes,
    permissions: permissionsFor(widget, state.label),
  };
  if (!widget?.id && state.date) request.createdAt = state.date.toISOString();
  if (state.taskProperties) request.properties = state.taskProperties;
  return request;
}

export { formatDate };
