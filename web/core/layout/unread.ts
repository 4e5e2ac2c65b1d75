// The unread mark of a channel row in the side navigation.
import { computed, effectScope, type ComputedRef, type Ref } from 'vue';
export interface Timestamp {
  _seconds?: number;
  seconds?: number;
}

export interface EntryLike {
  ownerId?: string;
  createdAt?: Timestamp;
  attributes?: { label?: string; daily?: { type?: string } };
}

export const DAILY_UPDATE = 'daily-update';

/** The channel's newest entry: entries arrive newest first. */
export function newestEntry<E extends EntryLike>(entries: E[], channelId: string): E | undefined {
  if (channelId === DAILY_UPDATE) return entries.find((entry) => entry.attributes?.daily?.type === 'today');
  return entries.find((entry) => entry.attributes?.label === channelId);
}

export interface NewestEntries<E> {
  get(channelId: string): E | undefined;
}

/** Every channel's newest entry from one pass over the entries: the same answer as `newestEntry`. */
export function newestEntries<E extends EntryLike>(entries: readonly E[]): NewestEntries<E> {
  let today: E | undefined;
  const byLabel = new Map<unknown, E>();
  for (const entry of entries) {
    if (today === undefined && entry.attributes?.daily?.type === 'today') today = entry;
    const label = entry.attributes?.label;
    if (!byLabel.has(label)) byLabel.set(label, entry);
  }
  return { get: (channelId) => (channelId === DAILY_UPDATE ? today : byLabel.get(channelId)) };
}

// One index per list of entries, shared by every channel row; built again once per change of the list.
const indexes = new WeakMap<object, ComputedRef<NewestEntries<EntryLike>>>();

export function useNewestEntries<E extends EntryLike>(entries: Ref<readonly E[]>): ComputedRef<NewestEntries<E>> {
  let index = indexes.get(entries);
  if (!index) {
    // Outside any component's scope: the row that first asked may unmount before the others.
    index = effectScope(true).run(() => computed(() => newestEntries(entries.value)))!;
    indexes.set(entries, index);
  }
  return index as unknown as ComputedRef<NewestEntries<E>>;
}

// The service writes both forms of a timestamp; read either.
function secondsOf(time: Timestamp | undefined): number | undefined {
  return time?._seconds ?? time?.seconds;
}

export function isChannelUnread(options: {
  newest: EntryLike | undefined;
  channelId: string;
  currentChannelId: string;
  uid: string | undefined;
  labelsState: Record<string, { lastViewed?: Timestamp } | undefined>;
}): boolean {
  const created = options.newest?.createdAt?._seconds;
  if (created === undefined) return false;
  // One's own entry and the channel being read never count, even in a channel never viewed.
  if (options.newest?.ownerId === options.uid || options.channelId === options.currentChannelId) return false;
  const state = options.labelsState[options.channelId];
  if (!state) return true;
  const viewed = secondsOf(state.lastViewed);
  return viewed === undefined || created > viewed;
}

/** The route's channel id; none means the daily-update channel. */
export function currentChannelOf(param: unknown): string {
  const id = Array.isArray(param) ? param[0] : param;
  return typeof id === 'string' && id !== '' ? id : DAILY_UPDATE;
}
