// The shape in which tools hand entries and tasks to the model, and the pure parts of the entry tools.
import { formatDate } from '../../core/model/date-format';
import type { Widget } from '../../core/store/types';

export type SummaryMode = 'default' | 'task';

export interface EntrySummary {
  id: string;
  text: string;
  title: string;
  ownerUid: string;
  createdAt: string;
  updatedAt: string;
  type?: string;
  status?: string;
}

const seconds = (stamp: unknown): number | undefined => {
  const value = (stamp as { _seconds?: unknown } | null | undefined)?._seconds;
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
};

// A missing or broken time reads as an empty text rather than throwing inside a tool.
const isoOf = (value: number | undefined): string => (value === undefined ? '' : new Date(value * 1000).toISOString());

const nonEmptyText = (value: unknown): string | undefined =>
  typeof value === 'string' && value !== '' ? value : undefined;

export function mapWidgetResultToValidEntry(widget: Widget, mode: SummaryMode = 'default'): EntrySummary {
  const created = seconds(widget.createdAt);
  const summary: EntrySummary = {
    id: nonEmptyText(widget.id) ?? 'Unknown',
    text: nonEmptyText(widget.contentAsString) ?? '',
    title: nonEmptyText(widget.title) ?? 'Unknown',
    ownerUid: nonEmptyText(widget.ownerId) ?? '',
    createdAt: isoOf(created),
    updatedAt: isoOf(seconds(widget.updatedAt) ?? created),
  };
  const type = widget.attributes?.daily?.type;
  if (type !== undefined) summary.type = type;
  if (mode === 'task') {
    const status = (widget.properties?.WORK as { status?: { value?: { id?: unknown } } } | undefined)?.status?.value
      ?.id;
    summary.status = nonEmptyText(status) ?? 'Unknown';
  }
  return summary;
}

export interface EntriesFilter {
  daysRange: number;
  entryType: string;
  scope: string;
  uid: string;
}

/** The search filter of getEntries: whole local days from today, forward or back by `daysRange`. */
export function entriesFilter({ daysRange, entryType, scope, uid }: EntriesFilter, now: Date = new Date()): string {
  const days = Number.isFinite(daysRange) ? Math.trunc(daysRange) : 0;
  const first = new Date(now.getFullYear(), now.getMonth(), now.getDate() + Math.min(days, 0));
  const last = new Date(now.getFullYear(), now.getMonth(), now.getDate() + Math.max(days, 0), 23, 59, 59, 999);
  let filter = `createdAt._seconds:>=${Math.floor(first.getTime() / 1000)} && createdAt._seconds:<=${Math.floor(last.getTime() / 1000)}`;
  if (entryType === 'today') filter += ' && attributes.daily.type:=today';
  if (scope === 'user') filter += ` && ownerId:=${uid}`;
  return filter;
}

/** "Ada - May 07, 2025": the first word of the display name and the day the update is for, read locally. */
export function todayEntryTitle(displayName: string | null | undefined, date: string): string {
  const first = (displayName ?? '').trim().split(/\s+/)[0] ?? '';
  const day = new Date(date);
  const when = Number.isNaN(day.getTime()) ? new Date() : day;
  return `${first} - ${formatDate(when, 'MMMM DD, YYYY')}`;
}

/** A rich-text document of one paragraph holding the text as one text node. */
export function paragraphDocument(text: unknown): Record<string, unknown> {
  const value = typeof text === 'string' ? text : '';
  return { type: 'doc', content: [{ type: 'paragraph', content: value ? [{ type: 'text', text: value }] : [] }] };
}
