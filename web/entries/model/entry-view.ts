// What an entry card shows: its title rule, its body and the order of a daily update's tasks.
import { sanitizeHtml } from '../../editor/sanitize';
import { documentOf, type EntryDocument } from '../../core/model/entry-document';

/** The built-in channel of daily updates, whose entries carry generated titles. */
export const DAILY_UPDATE_CHANNEL_ID = 'daily-update';
export const NOTE_UNAVAILABLE = 'Sorry! This note is not available at the moment.';

export interface ViewedEntry {
  title?: unknown;
  source?: unknown;
  content?: unknown;
  contentAsJsonString?: unknown;
  contentAsString?: unknown;
  attributes?: { label?: unknown; daily?: { summary?: unknown; tasks?: unknown } | null } | null;
}

/** The title is hidden on request and in the daily-update channel (by its id: a user channel may share its name). */
export function showsTitle(labelId: unknown, noTitle: boolean): boolean {
  return !noTitle && labelId !== DAILY_UPDATE_CHANNEL_ID;
}

export type EntryBody =
  | { kind: 'summary'; document: EntryDocument | string }
  | { kind: 'document'; document: EntryDocument }
  | { kind: 'html'; html: string }
  | { kind: 'unavailable' };

function isDocument(value: EntryDocument | null): value is EntryDocument {
  return value?.type === 'doc';
}

function summaryOf(value: unknown): EntryDocument | string | null {
  if (typeof value === 'string') return value;
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as EntryDocument) : null;
}

/**
 * The summary unless the full text is toggled on; else the stored document of an editor entry;
 * else the plain text as sanitised markup; else nothing to show.
 */
export function entryBody(entry: ViewedEntry, showFullText: boolean): EntryBody {
  const summary = summaryOf(entry.attributes?.daily?.summary);
  if (summary && !showFullText) return { kind: 'summary', document: summary };
  if (entry.source === 'daily') {
    const document = documentOf(entry);
    if (isDocument(document)) return { kind: 'document', document };
  }
  if (typeof entry.contentAsString === 'string' && entry.contentAsString.trim() !== '') {
    return { kind: 'html', html: sanitizeHtml(entry.contentAsString) };
  }
  return { kind: 'unavailable' };
}

export interface DailyTaskRef {
  id: string;
  status?: string | { id?: string } | null;
}

function statusId(status: DailyTaskRef['status']): string | undefined {
  return typeof status === 'string' ? status : (status?.id ?? undefined);
}

const STATUS_PLACE: Record<string, number> = { IN_PROGRESS: 0, COMPLETED: 2 };

/** "IN_PROGRESS" first, "COMPLETED" last, every other status between, otherwise in stored order. */
export function sortDailyTasks<T extends DailyTaskRef>(tasks: readonly T[]): T[] {
  const place = (task: T) => STATUS_PLACE[statusId(task.status) ?? ''] ?? 1;
  return tasks
    .map((task, index) => ({ task, index }))
    .sort((a, b) => place(a.task) - place(b.task) || a.index - b.index)
    .map(({ task }) => task);
}

/** The entry's own page, the post page. */
export function postPath(organizationId: string, id: string): string {
  return `/${organizationId}/app/timeline/${id}`;
}
