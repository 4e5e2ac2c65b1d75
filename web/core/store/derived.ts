// Pure reads of the INIT_APP reply. Each tolerates a missing field with the neutral value.
import type { ServiceTimestamp } from '../model/work-items';
import type { DailyReply, Label, SearchHit, Widget } from './types';

export function nowTimestamp(now: Date = new Date()): ServiceTimestamp {
  const ms = now.getTime();
  return { _seconds: Math.floor(ms / 1000), _nanoseconds: (ms % 1000) * 1_000_000 };
}

export function builtInLabels(uid: string, organizationId: string | undefined, now: ServiceTimestamp) {
  const shared = { members: [uid], ownerId: uid, organizationId, createdAt: now };
  return {
    dailyUpdate: { id: 'daily-update', name: 'Daily Update', emoji: '🗓️', visibility: 'organization', ...shared },
    meetingNotes: {
      id: 'private-meeting-notes',
      name: 'Meeting notes',
      emoji: '🗒️',
      visibility: 'private',
      members: [uid],
    },
    uncategorized: { id: '__uncategorized', name: 'Uncategorized', emoji: '📁', visibility: 'organization', ...shared },
  } satisfies Record<string, Label>;
}

/** Keeps the first of every id, in order. */
export function uniqueById<T extends { id: string }>(items: readonly T[]): T[] {
  const seen = new Set<string>();
  return items.filter((item) => {
    if (seen.has(item.id)) return false;
    seen.add(item.id);
    return true;
  });
}

export function channelList(actual: DailyReply, uid: string, now: ServiceTimestamp): Label[] {
  const builtIn = builtInLabels(uid, actual.activeOrganization?.id, now);
  return uniqueById<Label>([
    builtIn.dailyUpdate,
    builtIn.meetingNotes,
    ...(actual.labels ?? []),
    builtIn.uncategorized,
  ]);
}

export function sameLocalDay(seconds: number, day: Date): boolean {
  const created = new Date(seconds * 1000);
  return (
    created.getFullYear() === day.getFullYear() &&
    created.getMonth() === day.getMonth() &&
    created.getDate() === day.getDate()
  );
}

export function todayTypeEntries(entries: readonly Widget[]): Widget[] {
  return entries.filter((entry) => entry.attributes?.daily?.type === 'today');
}

export function myTodayTypeEntries(entries: readonly Widget[], uid: string): Widget[] {
  return todayTypeEntries(entries)
    .filter((entry) => entry.ownerId === uid)
    .sort((a, b) => (b.createdAt?._seconds ?? 0) - (a.createdAt?._seconds ?? 0));
}

export function myEntryOn(entries: readonly Widget[], uid: string, day: Date, dailyType: string): Widget | undefined {
  return entries.find(
    (entry) =>
      entry.ownerId === uid &&
      entry.attributes?.daily?.type === dailyType &&
      entry.createdAt !== undefined &&
      sameLocalDay(entry.createdAt._seconds, day),
  );
}

export function taskHits(actual: DailyReply): SearchHit[] {
  return actual.tasks?.results?.[0]?.hits ?? [];
}

export function assignedTo(hits: readonly SearchHit[], uid: string): SearchHit[] {
  return hits.filter((hit) => hit.document.properties?.WORK?.assignee?.value?.includes(uid) ?? false);
}

export function sortedBy<T>(items: readonly T[] | undefined, field: (item: T) => string | undefined): T[] {
  return [...(items ?? [])].sort((a, b) => (field(a) ?? '').localeCompare(field(b) ?? ''));
}
