// The pure rules of the timelines: which entries a channel shows, the day groups and how many of
// them are revealed, today's team priorities, the notes filters and the filter chips that fit.
import { compareByDailyRank } from '../../shell/model/work-items';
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

export type TimelineNote = EntryWidget & { content: unknown };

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

/** A copy with `content` = its stored document parsed, or null when that fails. */
export function withParsedContent<W extends EntryWidget>(entry: W, log: (...args: unknown[]) => void = console.error) {
  let content: unknown = null;
  try {
    content = JSON.parse(entry.contentAsJsonString ?? '');
  } catch (error) {
    log('Error parsing note content', error);
  }
  return { ...entry, content } as W & { content: unknown };
}

/**
 * `withParsedContent` that parses each entry's stored document once: the parsed document is kept by
 * entry id and used again while the entry's stored text stays the same. Every call still returns a
 * fresh copy of the entry, so fields changed in place come through. `retain` drops the documents of
 * entries that are gone from the given list, so deleted entries are not kept for the whole session.
 */
export function parsedContentMemo(log: (...args: unknown[]) => void = console.error) {
  const parsed = new Map<string, { json: unknown; content: unknown }>();
  function withParsedContentOnce<W extends EntryWidget>(entry: W): W & { content: unknown } {
    const id = entry.id;
    if (typeof id !== 'string' || id === '') return withParsedContent(entry, log);
    const json = entry.contentAsJsonString;
    const known = parsed.get(id);
    if (known && known.json === json) return { ...entry, content: known.content };
    const copy = withParsedContent(entry, log);
    parsed.set(id, { json, content: copy.content });
    return copy;
  }
  return Object.assign(withParsedContentOnce, {
    /** Keeps only the documents of these entries (the store's, not a filtered view of them). */
    retain(entries: readonly Pick<EntryWidget, 'id'>[]): void {
      if (parsed.size === 0) return;
      const live = new Set<unknown>();
      for (const entry of entries) live.add(entry.id);
      for (const id of parsed.keys()) if (!live.has(id)) parsed.delete(id);
    },
    /** How many documents are kept. */
    size(): number {
      return parsed.size;
    },
  });
}

/** The one memo the timelines share. */
export const withParsedContentOnce = parsedContentMemo();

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
 * A record the service answered for the post page: its content as JSON text (an object serialised, none
 * as an empty object) and its plain text; content that is not JSON counts as an empty document.
 */
export function postFromService(
  data: Record<string, unknown>,
  id: string,
  log: (...args: unknown[]) => void = console.error,
): EntryWidget {
  // A record that carries its document only as JSON text keeps it.
  const content = data.content ?? (typeof data.contentAsJsonString === 'string' ? data.contentAsJsonString : undefined);
  const json =
    content === undefined || content === null ? '{}' : typeof content === 'string' ? content : JSON.stringify(content);
  let document: unknown = {};
  try {
    document = JSON.parse(json);
  } catch (error) {
    log('Failed to parse content as JSON:', error);
  }
  return { ...data, id, contentAsJsonString: json, contentAsString: plainTextOf(document) } as EntryWidget;
}
