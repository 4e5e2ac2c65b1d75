// The service's replies read into the client's records, once, as they arrive: every entry and task
// through `readEntry` (which reads its document), every channel, organization and member through
// its reader. Records that do not read are dropped, so nothing downstream casts.
import type { GoalRecord } from '../model/goal-record';
import type { ActionCallable, ActionOf } from './callables';
import {
  isObject,
  readChannel,
  readEntry,
  readList,
  readMember,
  readOrganization,
  readTimestamp,
  type ChannelRecord,
  type EntryRecord,
  type Survey,
  type TaskTag,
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

// ---- Every action's reply, read once in `sendAction` -------------------------------------------

/** A reply that is not what its action answers: the callable, the action and the field that is wrong. */
export class ReplyError extends Error {
  override name = 'ReplyError';
}

function wrong(path: string, what: string): never {
  throw new ReplyError(`${path} is not ${what}`);
}

type Fields = Record<string, unknown>;

// A reply or a part of one that is absent (null) reads as no fields, as the callers have always taken it;
// anything else that is not an object is wrong.
function fields(value: unknown, path: string): Fields {
  if (value === null || value === undefined) return {};
  if (!isObject(value)) wrong(path, 'an object');
  return value;
}

function text(value: unknown, path: string): string | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value !== 'string') wrong(path, 'a text');
  return value;
}

function flag(value: unknown, path: string): boolean | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value !== 'boolean') wrong(path, 'true or false');
  return value;
}

function list<T>(value: unknown, path: string, read: (item: unknown, path: string) => T): T[] | undefined {
  if (value === null || value === undefined) return undefined;
  if (!Array.isArray(value)) wrong(path, 'a list');
  return value.map((item, index) => read(item, `${path}[${index}]`));
}

function time(value: unknown, path: string): Date | undefined {
  if (value === null || value === undefined) return undefined;
  const stamp = readTimestamp(value);
  if (!stamp) wrong(path, 'a time');
  return new Date(stamp._seconds * 1000 + Math.floor(stamp._nanoseconds / 1_000_000));
}

/** A stored record: an object with its id, its other fields as they came. */
function stored(value: unknown, path: string): Fields & { id: string } {
  if (!isObject(value)) wrong(path, 'a record');
  if (typeof value.id !== 'string' || value.id === '') wrong(`${path}.id`, 'an id');
  return { ...value, id: value.id };
}

/** The reply of an action whose answer nobody reads. */
const ignored = (): void => undefined;
/** The reply as it came, for a caller that reads it itself. */
const asGiven = (value: unknown): unknown => value;
const success = (value: unknown) => ({ success: flag(fields(value, 'reply').success, 'reply.success') === true });

/** A comment as `dailyReactions` answers it. */
export interface CommentRecord {
  id: string;
  resourceId: string;
  resourceType: 'widget';
  comment: unknown;
  ownerId: string;
  parentId: string | null;
  createdAt?: { _seconds: number };
  isDeleted?: boolean;
  timeAgo?: string;
  user?: Record<string, unknown> | null;
  [key: string]: unknown;
}

function readComment(value: unknown, path: string): CommentRecord {
  const comment = stored(value, path);
  for (const field of ['resourceId', 'ownerId'] as const) {
    if (typeof comment[field] !== 'string') wrong(`${path}.${field}`, 'a text');
  }
  if (comment.parentId !== null && comment.parentId !== undefined) text(comment.parentId, `${path}.parentId`);
  return { ...comment, parentId: (comment.parentId as string | undefined) ?? null } as CommentRecord;
}

const commentOrNull = (value: unknown, path: string) =>
  value === null || value === undefined ? null : readComment(value, path);

/** An entry's or a comment's reactions: each kind's value to the ids of who gave it. */
export interface ReactionRecord {
  reactions?: Record<string, string[]>;
  [key: string]: unknown;
}

export type ReactionCache = Record<string, ReactionRecord>;

function readReactionRecord(value: unknown, path: string): ReactionRecord {
  const record: ReactionRecord = { ...fields(value, path) };
  if (record.reactions === undefined || record.reactions === null) return record;
  const given = fields(record.reactions, `${path}.reactions`);
  const reactions: Record<string, string[]> = {};
  for (const [kind, ids] of Object.entries(given)) {
    reactions[kind] = list(ids, `${path}.reactions.${kind}`, (id, at) => text(id, at) ?? wrong(at, 'an id')) ?? [];
  }
  return { ...record, reactions };
}

function readReactionCache(value: unknown): ReactionCache {
  const cache: ReactionCache = {};
  for (const [id, record] of Object.entries(fields(value, 'reply')))
    cache[id] = readReactionRecord(record, `reply.${id}`);
  return cache;
}

/** A report the service's AI wrote. */
export interface ReportRecord {
  id: string;
  title: string;
  result: string;
  isJson: boolean;
  createdAt?: { _seconds: number; _nanoseconds?: number };
}

export type ReportActionState = 'initial' | 'hidden';

export interface ReportAction {
  id?: string;
  label: string;
  reportId: string;
  organizationId: string;
  state: ReportActionState;
  aiChatId?: string;
}

// Reports without an id are left out, as the report lists always did.
const reportsOf = (value: unknown, path: string): ReportRecord[] =>
  (list(value, path, (item) => item) ?? []).filter(
    (item): item is ReportRecord => isObject(item) && typeof item.id === 'string',
  );

function readReportAction(value: unknown, path: string): ReportAction {
  const action = fields(value, path);
  if (typeof action.label !== 'string') wrong(`${path}.label`, 'a text');
  return action as unknown as ReportAction;
}

/** What an invitation's creation answers: the organization's open invitations, the newest last. */
export interface InvitationList {
  invitations: Array<{ code: string; expiresAt?: Date }>;
}

function readInvitations(value: unknown): InvitationList {
  const invitations = list(fields(value, 'reply').invitations, 'reply.invitations', (item, path) => {
    const invitation = fields(item, path);
    const code = text(invitation.code, `${path}.code`);
    if (!code) wrong(`${path}.code`, 'an invitation code');
    const expiresAt = time(invitation.expiresAt, `${path}.expiresAt`);
    return expiresAt ? { code, expiresAt } : { code };
  });
  return { invitations: invitations ?? [] };
}

/** An invitation read by its code: the invitation, its organization and who invited. */
export interface InvitationDetails {
  invitation?: { code: string } | null;
  organization?: { name?: string } | null;
  referrer?: { displayName?: string; photoURL?: string; photoUrl?: string } | null;
}

function readInvitationDetails(value: unknown): InvitationDetails {
  const reply = fields(value, 'reply');
  const details: InvitationDetails = {};
  if (isObject(reply.invitation)) {
    const code = text(reply.invitation.code, 'reply.invitation.code');
    if (!code) wrong('reply.invitation.code', 'an invitation code');
    details.invitation = { ...reply.invitation, code };
  } else if (reply.invitation !== undefined) {
    if (reply.invitation !== null) wrong('reply.invitation', 'an invitation');
    details.invitation = null;
  }
  if (reply.organization !== undefined) {
    const organization = fields(reply.organization, 'reply.organization');
    details.organization =
      reply.organization === null
        ? null
        : { ...organization, name: text(organization.name, 'reply.organization.name') };
  }
  if (reply.referrer !== undefined) {
    const referrer = fields(reply.referrer, 'reply.referrer');
    details.referrer =
      reply.referrer === null
        ? null
        : {
            ...referrer,
            displayName: text(referrer.displayName, 'reply.referrer.displayName'),
            photoURL: text(referrer.photoURL, 'reply.referrer.photoURL'),
            photoUrl: text(referrer.photoUrl, 'reply.referrer.photoUrl'),
          };
  }
  return details;
}

/** Whether and since when the member asked for the account's deletion. */
export interface DeletionStatus {
  doc?: { requestedAt?: { _seconds?: number; _nanoseconds?: number } } | null;
}

function readDeletionStatus(value: unknown): DeletionStatus {
  const reply = fields(value, 'reply');
  if (reply.doc === undefined) return {};
  if (reply.doc === null) return { doc: null };
  const doc = fields(reply.doc, 'reply.doc');
  if (doc.requestedAt === undefined || doc.requestedAt === null) return { doc: {} };
  const requestedAt = readTimestamp(doc.requestedAt);
  if (!requestedAt) wrong('reply.doc.requestedAt', 'a time');
  return { doc: { requestedAt } };
}

/** An organization the signed-in user owns and archived. */
export interface ArchivedOrganization {
  id: string;
  name: string;
  logoURL: string | null;
}

function readArchived(value: unknown): ArchivedOrganization[] {
  const organizations = fields(value, 'reply').organizations;
  return (list(organizations, 'reply.organizations', (item) => item) ?? []).flatMap((item): ArchivedOrganization[] =>
    isObject(item) && typeof item.id === 'string' && typeof item.name === 'string'
      ? [{ id: item.id, name: item.name, logoURL: typeof item.logoURL === 'string' ? item.logoURL : null }]
      : [],
  );
}

/** A Jira site the grant reaches. */
export interface JiraResource {
  id: string;
  name: string;
}

function readJiraResources(value: unknown): JiraResource[] {
  const resources = list(fields(value, 'reply').accessibleResources, 'reply.accessibleResources', (item) => item);
  return (resources ?? []).flatMap((item): JiraResource[] =>
    isObject(item) && typeof item.id === 'string' && typeof item.name === 'string'
      ? [{ id: item.id, name: item.name }]
      : [],
  );
}

/** What a Jira action answers; each action sets the fields it is about. */
export interface JiraReply {
  success: boolean;
  valid?: boolean;
  canDelete?: boolean;
  updatedStatus?: unknown;
  updatedTask?: unknown;
}

function readJiraReply(value: unknown): JiraReply {
  const reply = fields(value, 'reply');
  const read: JiraReply = { success: flag(reply.success, 'reply.success') === true };
  const valid = flag(reply.valid, 'reply.valid');
  const canDelete = flag(reply.canDelete, 'reply.canDelete');
  if (valid !== undefined) read.valid = valid;
  if (canDelete !== undefined) read.canDelete = canDelete;
  if ('updatedStatus' in reply) read.updatedStatus = reply.updatedStatus;
  if ('updatedTask' in reply) read.updatedTask = reply.updatedTask;
  return read;
}

function readGoal(value: unknown, path: string): GoalRecord {
  const goal = stored(value, path);
  if (typeof goal.title !== 'string') wrong(`${path}.title`, 'a text');
  return goal as unknown as GoalRecord;
}

const goalOrNull = (value: unknown, path: string) =>
  value === null || value === undefined ? null : readGoal(value, path);

function readSurvey(value: unknown, path: string): Survey {
  const survey = stored(value, path);
  if (typeof survey.title !== 'string') wrong(`${path}.title`, 'a text');
  list(survey.questions, `${path}.questions`, (question, at) => fields(question, at));
  list(survey.scale, `${path}.scale`, (step, at) => text(step, at));
  return survey as unknown as Survey;
}

const surveyOrNull = (value: unknown, path: string) =>
  value === null || value === undefined ? null : readSurvey(value, path);

/** A custom agent's creation or change: whether it was stored, and the agent's id. */
function readAgentReply(value: unknown): { success: boolean; id?: string } {
  const reply = fields(value, 'reply');
  const character = fields(reply.character, 'reply.character');
  const id = text(character.id, 'reply.character.id');
  const saved = flag(reply.success, 'reply.success') === true;
  return id === undefined ? { success: saved } : { success: saved, id };
}

// Slack records as the service sends them.
export interface SlackUser {
  remoteUserId: string;
  remoteUserName?: string;
  remoteUserEmail?: string;
  internalUID?: string;
  metadata?: { image_192?: string };
}

export interface SlackInstallation {
  id?: string;
  selectedMembersIds?: string[];
}

/** The reply of "generate-state": the install address and, once installed, the installation. */
export interface SlackAuthState {
  state?: string;
  installation?: SlackInstallation;
}

const textOf = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

export function readSlackUsers(value: unknown): SlackUser[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item): SlackUser[] => {
    if (!isObject(item) || typeof item.remoteUserId !== 'string') return [];
    const image = isObject(item.metadata) ? textOf(item.metadata.image_192) : undefined;
    return [
      {
        remoteUserId: item.remoteUserId,
        remoteUserName: textOf(item.remoteUserName),
        remoteUserEmail: textOf(item.remoteUserEmail),
        internalUID: textOf(item.internalUID),
        metadata: { image_192: image && /^https?:\/\//.test(image) ? image : undefined },
      },
    ];
  });
}

export function readSlackAuthState(value: unknown): SlackAuthState {
  if (!isObject(value)) return {};
  const state = textOf(value.state);
  const installation = isObject(value.installation) ? value.installation : undefined;
  return {
    // Only a web address may become the install link.
    state: state && /^https?:\/\//.test(state) ? state : undefined,
    installation: installation
      ? {
          id: textOf(installation.id),
          selectedMembersIds: Array.isArray(installation.selectedMembersIds)
            ? installation.selectedMembersIds.filter((id): id is string => typeof id === 'string')
            : undefined,
        }
      : undefined,
  };
}

/**
 * Each action's reader. A reader takes the reply as it came and gives the value its callers use;
 * one that is not what the action answers throws a `ReplyError` naming the field.
 */
export const REPLIES = {
  dailyInit: {
    INIT_APP: readInitReply,
    FETCH_DATA: readFetchedRows,
    PROFILE_UPDATE: (value: unknown) => ({ dailyProfile: readDailyProfile(fields(value, 'reply').dailyProfile) }),
    FETCH_TEAM_ACTIVITY_STATS: (value: unknown): Fields => fields(value, 'reply'),
    GET_ALL_ORGANIZATION_TAGS: (value: unknown): TaskTag[] => {
      const tags = fields(value, 'reply').uniqueTaskTags;
      // A tag without its id and name is left out, as on a task.
      return (list(tags, 'reply.uniqueTaskTags', (tag) => tag) ?? []).filter(
        (tag): tag is TaskTag => isObject(tag) && typeof tag.id === 'string' && typeof tag.name === 'string',
      );
    },
    UPDATE_ALL_ORGANIZATION_TAGS: ignored,
    REMOVE_WIDGET: ignored,
    FETCH_MY_WIDGETS_BY_LABEL_ID: readChannelEntries,
    MARKDOWN_SNAPSHOT: (value: unknown): string => text(value, 'reply') ?? wrong('reply', 'a text'),
  },
  dailyUser: {
    CREATE_CUSTOM_TOKEN: (value: unknown) => ({ token: text(fields(value, 'reply').token, 'reply.token') }),
    DELETE_USER_STATUS: readDeletionStatus,
    DELETE_USER_REQUEST: readDeletionStatus,
    NOTIFY_USER_REGISTRATION: ignored,
    UPDATE_USER_IN_APP_REVIEW: success,
  },
  dailyOrganization: {
    ORGANIZATION_CREATE: (value: unknown) => ({ id: text(fields(value, 'reply').id, 'reply.id') }),
    ORGANIZATION_UPDATE: ignored,
    ORGANIZATION_DAILY_UPDATE: ignored,
    ORGANIZATION_FETCH_ARCHIVED: readArchived,
  },
  dailyInvitation: {
    INVITATION_CREATE: readInvitations,
    INVITATION_GET: readInvitationDetails,
    INVITATION_ACCEPT: (value: unknown) => ({
      organizationId: text(fields(value, 'reply').organizationId, 'reply.organizationId'),
    }),
  },
  dailyGoals: {
    ADD_GOAL: (value: unknown) => goalOrNull(value, 'reply'),
    GET_GOAL: (value: unknown) => goalOrNull(value, 'reply'),
    FETCH_GOALS: (value: unknown) => list(value, 'reply', readGoal) ?? wrong('reply', 'a list'),
    UPDATE_GOAL: (value: unknown) => goalOrNull(value, 'reply'),
  },
  dailyReactions: {
    ADD_COMMENT: (value: unknown) => commentOrNull(value, 'reply'),
    FETCH_COMMENTS: (value: unknown) => list(value, 'reply', readComment) ?? [],
    GET_COMMENT: (value: unknown) => commentOrNull(value, 'reply'),
    UPDATE_COMMENT: ignored,
    REMOVE_COMMENT: ignored,
    MARK_COMMENT_AS_DELETED: ignored,
    ADD_REACTION: (value: unknown) => readReactionRecord(value, 'reply'),
    REMOVE_REACTION: (value: unknown) => readReactionRecord(value, 'reply'),
    FETCH_REACTIONS: readReactionCache,
  },
  dailyAi: {
    AI_CREATE_CHARACTER: readAgentReply,
    AI_UPDATE_CHARACTER: readAgentReply,
    ALL_REPORTS: (value: unknown) => {
      const reply = fields(value, 'reply');
      return { my: reportsOf(reply.my, 'reply.my'), team: reportsOf(reply.team, 'reply.team') };
    },
    GET_REPORT: (value: unknown) => reportsOf(fields(value, 'reply').docs, 'reply.docs'),
  },
  dailyAiChat: {
    REPORT_ACTION_STORE: (value: unknown) => {
      const action = fields(value, 'reply').reportAction;
      return action === undefined || action === null ? null : readReportAction(action, 'reply.reportAction');
    },
    REPORT_ACTION_GET_ALL: (value: unknown) => {
      const reply = fields(value, 'reply');
      const actions = list(reply.reportActions, 'reply.reportActions', readReportAction);
      return { success: flag(reply.success, 'reply.success') === true, reportActions: actions ?? [] };
    },
  },
  labels: {
    UPSERT_LABEL: (value: unknown): ChannelRecord => readChannel(value) ?? wrong('reply', 'a channel'),
    FETCH_LABELS: (value: unknown) => readList(value, readChannel),
    DELETE_LABEL: ignored,
  },
  surveys: {
    FETCH_SURVEYS: (value: unknown) => list(value, 'reply', readSurvey) ?? wrong('reply', 'a list'),
    GET_SURVEY: (value: unknown) => surveyOrNull(value, 'reply'),
    UPSERT_SURVEY: (value: unknown) => surveyOrNull(value, 'reply'),
    DELETE_SURVEY: success,
  },
  slackHelpers: {
    'get-connected-users': readSlackUsers,
    'generate-state': readSlackAuthState,
    'check-slack-connected-for-label': (value: unknown) => ({
      connected: flag(fields(value, 'reply').connected, 'reply.connected') === true,
    }),
    'send-standup': asGiven,
    'create-app-home': asGiven,
    'invite-members-to-channel': asGiven,
    'remove-slack-integration': asGiven,
  },
  JiraCloudFunction: {
    'authorize-address': (value: unknown) => ({ url: text(fields(value, 'reply').url, 'reply.url') ?? '' }),
    'exchange-code': readJiraResources,
    'update-cloudId': readJiraReply,
    'check-access': readJiraReply,
    'delete-access': readJiraReply,
    'check-can-delete-jira-task': readJiraReply,
    'delete-jira-task': readJiraReply,
    'update-jira-task': readJiraReply,
  },
} satisfies { [C in ActionCallable]: { [A in ActionOf<C>]: (value: unknown) => unknown } };

type Readers = typeof REPLIES;
export type ReplyOf<C extends ActionCallable, A extends ActionOf<C>> = ReturnType<
  Extract<Readers[C][A & keyof Readers[C]], (value: unknown) => unknown>
>;

/** The reply of one action read by its reader; a wrong one fails naming the callable, action and field. */
export function readReply<C extends ActionCallable, A extends ActionOf<C>>(
  callable: C,
  action: A,
  value: unknown,
): ReplyOf<C, A> {
  const read = (REPLIES[callable] as Record<string, (value: unknown) => unknown>)[action];
  if (!read) throw new ReplyError(`${callable} has no action ${action}`);
  try {
    return read(value) as ReplyOf<C, A>;
  } catch (error) {
    if (error instanceof ReplyError) throw new ReplyError(`${callable} ${action}: ${error.message}`);
    throw error;
  }
}
