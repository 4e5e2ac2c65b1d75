// The service's replies read into the client's records, once, as they arrive: every entry and task
// through `readEntry` (which reads its document), every channel, organization and member through
// its reader. Records that do not read are dropped, so nothing downstream casts.
import {
  isObject,
  readChannel,
  readEntry,
  readList,
  readMember,
  readOrganization,
  readTimestamp,
  type EntryRecord,
} from '../model/records';
import { entryDocuments } from '../model/entry-document';
import type { DailyProfile, DailyReply, SearchHit, SearchResult, ViewedMark } from '../store/types';

function readHit(value: unknown): SearchHit | null {
  if (!isObject(value)) return null;
  const document = readEntry(value.document);
  if (!document) return null;
  const highlight = isObject(value.highlight) ? value.highlight : {};
  const textMatch = typeof value.text_match === 'number' ? value.text_match : 0;
  return { ...value, document, highlight, text_match: textMatch };
}

/** A search reply's result list; a result without hits keeps an empty list. */
export function readSearchResult(value: unknown): SearchResult | undefined {
  if (!isObject(value)) return undefined;
  const results = readList(value.results, (result) =>
    isObject(result) ? { ...result, hits: readList(result.hits, readHit) } : null,
  );
  return { ...value, results };
}

function readWorkspace(value: unknown) {
  if (!isObject(value)) return null;
  const space: DailyReply['scheduledWorkspaces'] extends Array<infer S> | undefined ? S : never = { ...value };
  if ('_widgetsData' in value) {
    const widgets = readSearchResult(value._widgetsData);
    if (widgets) space._widgetsData = widgets;
    else delete space._widgetsData;
  }
  return space;
}

export function readDailyProfile(value: unknown): DailyProfile | undefined {
  if (!isObject(value)) return undefined;
  const profile: DailyProfile = { ...value };
  if (!isObject(value.labelsState)) {
    delete profile.labelsState;
    return profile;
  }
  // A channel's last view that is no time counts as never viewed; a time is kept in the form it came.
  const labelsState: NonNullable<DailyProfile['labelsState']> = {};
  for (const [labelId, state] of Object.entries(value.labelsState)) {
    const mark = isObject(state) ? state.lastViewed : undefined;
    const readable = isObject(mark) && readTimestamp(mark) !== undefined;
    labelsState[labelId] = isObject(state) && readable ? { ...state, lastViewed: mark as ViewedMark } : {};
  }
  profile.labelsState = labelsState;
  return profile;
}

/** The INIT_APP reply. A list that is absent stays absent. */
export function readInitReply(value: unknown): DailyReply {
  if (!isObject(value)) return {};
  const reply: DailyReply = { ...value };
  const lists = { posts: readEntry, goals: readEntry, labels: readChannel, organizations: readOrganization } as const;
  for (const [field, read] of Object.entries(lists)) {
    if (field in value) (reply as Record<string, unknown>)[field] = readList(value[field], read);
  }
  if ('collaborators' in value) reply.collaborators = readList(value.collaborators, readMember);
  if ('activeOrganization' in value) reply.activeOrganization = readOrganization(value.activeOrganization);
  if ('tasks' in value) reply.tasks = readSearchResult(value.tasks);
  if ('scheduledWorkspaces' in value) reply.scheduledWorkspaces = readList(value.scheduledWorkspaces, readWorkspace);
  if ('dailyProfile' in value) reply.dailyProfile = readDailyProfile(value.dailyProfile);
  if (!Array.isArray(value.notifications)) delete reply.notifications;
  // The documents of records this reply no longer holds are not kept.
  entryDocuments.retain(replyEntryIds(reply));
  return reply;
}

function* replyEntryIds(reply: DailyReply): Iterable<string> {
  for (const entry of reply.posts ?? []) yield entry.id;
  for (const entry of reply.goals ?? []) yield entry.id;
  for (const result of reply.tasks?.results ?? []) for (const hit of result.hits) yield hit.document.id;
  for (const space of reply.scheduledWorkspaces ?? []) {
    for (const result of space._widgetsData?.results ?? []) for (const hit of result.hits) yield hit.document.id;
  }
}

/** A `dailyCreate` reply: whether it saved, and the saved record. */
export interface SavedEntry {
  success: boolean;
  widget?: EntryRecord;
}

export function readSavedEntry(value: unknown): SavedEntry {
  if (!isObject(value)) return { success: false };
  const widget = readEntry(value.widget);
  return widget ? { success: value.success === true, widget } : { success: value.success === true };
}

/** One row of a FETCH_DATA reply: the record, when it exists and reads. */
export interface FetchedRow {
  id: string;
  exists: boolean;
  data?: EntryRecord;
}

export function readFetchedRows(value: unknown): FetchedRow[] {
  const rows = isObject(value) ? value.widgets : undefined;
  return readList(rows, (row) => {
    if (!isObject(row) || typeof row.id !== 'string' || row.id === '') return null;
    const data = readEntry(isObject(row.data) ? { ...row.data, id: row.id } : null);
    const fetched: FetchedRow = { id: row.id, exists: row.exists !== false };
    if (data) fetched.data = data;
    return fetched;
  });
}

/** The FETCH_MY_WIDGETS_BY_LABEL_ID reply: the caller's own entries of the channel. */
export function readChannelEntries(value: unknown): EntryRecord[] {
  const rows = Array.isArray(value) ? value : isObject(value) ? value.data : undefined;
  return readList(rows, readEntry);
}
