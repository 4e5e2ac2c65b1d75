// The pure rules of the timelines: which entries a channel shows, the day groups and how many of
// them are revealed, today's team priorities, the notes filters and the filter chips that fit.
import { compareByDailyRank } from '../../core/model/work-items';
import type { EntryRecord } from '../../core/model/records';
import { formatDate, type DailyTaskRef, type EntryWidget } from './widget';

export const DAILY_UPDATE_CHANNEL = 'daily-update';
export const UNCATEGORIZED_CHANNEL = '__uncategorized';
export const MEETING_NOTES_CHANNEL = 'private-meeting-notes';
/** The first reveal adds whole days until at least this many records show. */
export const REVEAL_MIN_RECORDS = 15;
/** After a change of the grouping the notes timeline starts again from this many days. */
export const RESET_REVEALED_DAYS = 3;
export const DAY_FORMAT = 'MMMM D, YYYY';
/** The post page gives up on an unknown post after this long. */
export const POST_NOT_FOUND_MS = 5000;

/** A stored entry as the timelines show it, its document read. */
export type TimelineNote = EntryRecord;

/** Seconds since the epoch of a record's creation; ISO text is read too. NaN when it has none. */
export function createdSeconds(record: Pick<EntryWidget, 'createdAt'>): number {
  const created = record.createdAt;
  if (typeof created === 'string') return Date.parse(created) / 1000;
  if (created && typeof created === 'object') {
    const seconds =
      (created as { _seconds?: unknown; seconds?: unknown })._seconds ?? (created as { seconds?: unknown }).seconds;
    if (typeof seconds === 'number') return seconds;
  }
  return NaN;
}

/** The store's entries that belong to a channel, pseudo channels included. */
export function channelEntries<W extends EntryWidget>(entries: readonly W[], channelId: string): W[] {
  if (channelId === DAILY_UPDATE_CHANNEL) return entries.filter((entry) => entry.attributes?.daily?.type === 'today');
  if (channelId === UNCATEGORIZED_CHANNEL) {
    return entries.filter((entry) => !entry.attributes?.label && entry.attributes?.daily?.type !== 'today');
  }
  return entries.filter((entry) => entry.attributes?.label === channelId);
}

export function dayText(record: Pick<EntryWidget, 'createdAt'>): string {
  const seconds = createdSeconds(record);
  return Number.isNaN(seconds) ? '' : formatDate(new Date(seconds * 1000), DAY_FORMAT);
}

export interface DayGroup<W> {
  day: string;
  /** Creation time of the group's newest record, for ordering the days. */
  newest: number;
  records: W[];
}

const newestFirst = (a: Pick<EntryWidget, 'createdAt'>, b: Pick<EntryWidget, 'createdAt'>) =>
  (createdSeconds(b) || 0) - (createdSeconds(a) || 0);

/**
 * The records by local day, the days in the order they first occur; inside a day the records are
 * ordered by `order` (newest first unless told otherwise).
 */
export function groupByDay<W extends EntryWidget>(
  records: readonly W[],
  order: (a: W, b: W) => number = newestFirst,
): DayGroup<W>[] {
  const groups = new Map<string, DayGroup<W>>();
  for (const record of records) {
    const day = dayText(record);
    let group = groups.get(day);
    if (!group) {
      group = { day, newest: -Infinity, records: [] };
      groups.set(day, group);
    }
    group.records.push(record);
    group.newest = Math.max(group.newest, createdSeconds(record) || 0);
  }
  for (const group of groups.values()) group.records.sort(order);
  return [...groups.values()];
}

/** How many days the first reveal shows: days in order until at least 15 records, or all. */
export function initialDayCount(groups: readonly DayGroup<unknown>[], minRecords = REVEAL_MIN_RECORDS): number {
  let shown = 0;
  let count = 0;
  while (count < groups.length && shown < minRecords) {
    shown += groups[count]!.records.length;
    count += 1;
  }
  return count;
}

/** The first `count` days of the grouping, shown newest first. */
export function revealedDays<W>(groups: readonly DayGroup<W>[], count: number): DayGroup<W>[] {
  return groups.slice(0, Math.max(0, count)).sort((a, b) => b.newest - a.newest);
}

function sameLocalDay(seconds: number, day: Date): boolean {
  const created = new Date(seconds * 1000);
  return (
    created.getFullYear() === day.getFullYear() &&
    created.getMonth() === day.getMonth() &&
    created.getDate() === day.getDate()
  );
}

/** The tasks of every other member's daily update written today (local day), IN_PROGRESS, TODO, COMPLETED. */
export function teamPriorities(entries: readonly EntryWidget[], uid: string, now: Date = new Date()): DailyTaskRef[] {
  const tasks = entries
    .filter(
      (entry) =>
        entry.attributes?.daily?.type === 'today' && entry.ownerId !== uid && sameLocalDay(createdSeconds(entry), now),
    )
    .flatMap((entry) => (Array.isArray(entry.attributes?.daily?.tasks) ? entry.attributes!.daily!.tasks! : []));
  return tasks
    .map((task, index) => ({ task, index }))
    .sort((a, b) => compareByDailyRank(a.task.status, b.task.status) || a.index - b.index)
    .map(({ task }) => task);
}

export interface NotesFilters {
  labels: Array<{ id: string; name?: string }>;
  people: string[];
}

/** Both filters must match; an empty filter matches everything. */
export function matchesNotesFilters(entry: EntryWidget, filters: NotesFilters): boolean {
  const label = entry.attributes?.label;
  if (filters.labels.length > 0 && !filters.labels.some((chosen) => chosen.id === label)) return false;
  if (filters.people.length > 0 && !filters.people.includes(entry.ownerId ?? '')) return false;
  return true;
}

/** Inside a day of the notes timeline: by author (locale order), then newest first. */
export function byAuthorThenNewest(a: EntryWidget, b: EntryWidget): number {
  return (a.ownerId ?? '').localeCompare(b.ownerId ?? '') || newestFirst(a, b);
}

export const CHIP_PADDING_PX = 64;

/**
 * How many of the chosen channels' chips fit the container, by the estimate of each chip's width
 * (its name's length times 13 px on windows up to 768 px, else 9 px, plus 64 px); one chip always shows.
 */
export function visibleChipCount(names: readonly string[], containerWidth: number, narrowWindow: boolean): number {
  const perCharacter = narrowWindow ? 13 : 9;
  let used = 0;
  let count = 0;
  for (const name of names) {
    const width = name.length * perCharacter + CHIP_PADDING_PX;
    if (used + width > containerWidth) break;
    used += width;
    count += 1;
  }
  return names.length > 0 ? Math.max(1, count) : 0;
}

interface PlainNode {
  type?: unknown;
  text?: unknown;
  content?: unknown;
}

/** The plain text of a document, by the post page's rule. */
export function plainTextOf(node: unknown): string {
  if (!node || typeof node !== 'object') return '';
  const { type, text, content } = node as PlainNode;
  const children = Array.isArray(content) ? content.map(plainTextOf).join('\n') : null;
  if (type === 'text') {
    if (children === null) return typeof text === 'string' ? text : '';
    return `${typeof text === 'string' && text !== '' ? text : '\n'}${children}`;
  }
  return children ?? '';
}

/**
 * A record the service answered for the post page, with its document's JSON text (none as an empty
 * object) and the plain text of its document, by the post page's rule.
 */
export function withPostPlainText(record: EntryRecord): EntryRecord {
  return {
    ...record,
    contentAsJsonString: record.contentAsJsonString ?? JSON.stringify(record.content ?? {}),
    contentAsString: plainTextOf(record.content ?? {}),
  };
}

/** The channel's notes and, after them, the user's own posts the store does not list. */
export function withOwnPosts(notes: readonly TimelineNote[], own: readonly TimelineNote[]): TimelineNote[] {
  const known = new Set(notes.map((note) => note.id));
  return [...notes, ...own.filter((post) => !known.has(post.id))];
}
