// The records the service sends (an entry or task, a channel, an organization, a member) and their
// readers. A reader checks the fields the client relies on and drops or repairs what does not fit,
// so the code downstream trusts the type; fields it does not know pass through untouched.
import { entryDocuments, type EntryDocument } from './entry-document';
import type { ServiceTimestamp, StatusValue } from './work-items';

/** What a record carries beyond the fields the client reads. */
type Extra = { [field: string]: unknown };

export interface DailyTaskRef {
  id: string;
  status: string;
}

export interface DailyAttributes extends Extra {
  type?: string;
  hours?: number;
  /** The chosen mood as the mood list holds it (see `MOODS`), its key optional. */
  mood?: { label?: string; emoji?: string; classList?: string; classListButton?: string; key?: string } & Extra;
  progress?: unknown;
  /** A text, or a document. */
  summary?: string | EntryDocument;
  tasks?: DailyTaskRef[];
}

export interface EntryAttributes extends Extra {
  label?: string;
  daily?: DailyAttributes;
}

/** One value of a task's work properties, as `updateProperty` writes it. */
export interface WorkValue<T> {
  value: T;
  updatedAt?: unknown;
  lastUpdateBy?: string | null;
  lastUpdateType?: string;
}

export interface WorkFields {
  /** A status id, or the status record (older tasks lack its category). */
  status?: WorkValue<string | (Pick<StatusValue, 'id'> & Partial<StatusValue>)>;
  priority?: WorkValue<string | null>;
  dueDate?: WorkValue<string | null>;
  assignee?: WorkValue<string[] | null>;
  [name: string]: WorkValue<unknown> | undefined;
}

export interface EntryProperties extends Extra {
  WORK?: WorkFields;
}

export interface TaskTag {
  id: string;
  name: string;
  color?: string;
  /** Set on a tag taken from the organization's list into a task. */
  oldId?: string;
}

/** The fields an entry has, saved or not. */
export interface EntryFields extends Extra {
  organizationId?: string;
  workspaceId?: string | null;
  ownerId?: string;
  title?: string;
  contentAsJsonString?: string;
  contentAsString?: string;
  source?: string;
  attributes?: EntryAttributes;
  properties?: EntryProperties;
  taskTags?: TaskTag[] | null;
  updatedAt?: ServiceTimestamp;
  integrationSource?: string;
  commentsCount?: number;
  fileUrls?: string[];
  isLabelNote?: boolean;
  permissions?: 'private' | 'organization';
}

/** An entry or a task ("widget"), as the service stores it. */
export interface EntryRecord extends EntryFields {
  id: string;
  /** The stored document, read once where the record entered the client; null when it has none. */
  content?: EntryDocument | null;
  createdAt?: ServiceTimestamp;
}

/** An entry as the editors and views take it: a stored record, or one being written (no id yet). */
export interface EntryWidget extends EntryFields {
  id: string | null;
  /** A stored record's document, or what a prepared record starts with (a document or its text). */
  content?: unknown;
  createdAt?: ServiceTimestamp | string;
  dueDate?: unknown;
  priority?: unknown;
  timeOnTask?: unknown;
}

/** A channel ("label"). */
export interface ChannelRecord extends Extra {
  id: string;
  name?: string;
  emoji?: string;
  visibility?: string;
  members?: string[];
  ownerId?: string;
  organizationId?: string;
  createdAt?: ServiceTimestamp;
}

export interface OrganizationRecord extends Extra {
  id: string;
  name?: string;
  integrations?: unknown[];
}

/** A member of the active organization ("collaborator"). */
export interface MemberRecord extends Extra {
  uid: string;
  displayName?: string;
  inAppReview?: unknown;
}

/** A survey and its questions, as the organization's surveys hold them. */
export enum SurveyQuestionType {
  SingleChoice = 'single_choice',
  MultipleChoice = 'multiple_choice',
  TextArea = 'textarea',
  Rating = 'rating',
  Scale = 'scale',
  NumericScale = 'numeric_scale',
  YesNo = 'yes_no',
  Checkbox = 'checkbox',
  ShortText = 'short_text',
}

export interface SurveyQuestion {
  category: string;
  description: string;
  type: SurveyQuestionType;
  required?: boolean;
  options?: string[];
  placeholder?: string;
  scale?: string[];
  min?: number;
  max?: number;
  step?: number;
  labels?: { min: string; max: string };
}

export interface Survey {
  id: string;
  title: string;
  description: string;
  scale: string[];
  questions: SurveyQuestion[];
}

export function isObject(value: unknown): value is Extra {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isId = (value: unknown): value is string => typeof value === 'string' && value !== '';
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** A time the service wrote: `{_seconds, _nanoseconds}`, `{seconds, nanoseconds}` or ISO text. */
export function readTimestamp(value: unknown): ServiceTimestamp | undefined {
  if (isText(value)) {
    const ms = Date.parse(value);
    if (Number.isNaN(ms)) return undefined;
    return { _seconds: Math.floor(ms / 1000), _nanoseconds: (((ms % 1000) + 1000) % 1000) * 1_000_000 };
  }
  if (!isObject(value)) return undefined;
  const seconds = value._seconds ?? value.seconds;
  const nanos = value._nanoseconds ?? value.nanoseconds;
  if (!isCount(seconds)) return undefined;
  return { _seconds: seconds, _nanoseconds: isCount(nanos) ? nanos : 0 };
}

/** Sets `field` to the read value, or removes it when the value does not fit. */
function keep<T extends Extra>(record: T, field: string, read: (value: unknown) => unknown): void {
  if (!(field in record)) return;
  const value = read(record[field]);
  if (value === undefined) delete record[field];
  else (record as Extra)[field] = value;
}

const textOrNone = (value: unknown) => (isText(value) ? value : undefined);
const countOrNone = (value: unknown) => (isCount(value) ? value : undefined);
const idsOrNone = (value: unknown) => (Array.isArray(value) ? value.filter(isText) : undefined);

function readTaskRefs(value: unknown): DailyTaskRef[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter((task): task is DailyTaskRef => isObject(task) && isId(task.id) && isText(task.status));
}

function readDaily(value: unknown): DailyAttributes | undefined {
  if (!isObject(value)) return undefined;
  const daily: DailyAttributes = { ...value };
  keep(daily, 'type', textOrNone);
  keep(daily, 'hours', countOrNone);
  keep(daily, 'summary', (summary) => (isText(summary) || isObject(summary) ? summary : undefined));
  keep(daily, 'mood', (mood) => (isObject(mood) ? mood : undefined));
  keep(daily, 'tasks', readTaskRefs);
  return daily;
}

function readAttributes(value: unknown): EntryAttributes | undefined {
  if (!isObject(value)) return undefined;
  const attributes: EntryAttributes = { ...value };
  keep(attributes, 'label', textOrNone);
  keep(attributes, 'daily', readDaily);
  return attributes;
}

type WorkRead = (value: unknown) => boolean;

const orNull =
  (test: WorkRead): WorkRead =>
  (value) =>
    value === null || test(value);
const isStatusValue: WorkRead = (value) => isText(value) || (isObject(value) && isText(value.id));

// What each known work value holds; a value that does not fit is dropped, so the task shows the default.
const WORK_VALUES: Record<string, WorkRead> = {
  status: isStatusValue,
  priority: orNull(isText),
  dueDate: orNull(isText),
  assignee: orNull(Array.isArray),
};

function readWork(value: unknown): WorkFields | undefined {
  if (!isObject(value)) return undefined;
  const work: WorkFields = {};
  for (const [name, field] of Object.entries(value)) {
    if (!isObject(field) || !('value' in field)) continue;
    const fits = WORK_VALUES[name];
    if (fits && !fits(field.value)) continue;
    const read = { ...field, value: field.value };
    if (name === 'assignee' && Array.isArray(read.value)) read.value = read.value.filter(isText);
    work[name] = read;
  }
  return work;
}

function readProperties(value: unknown): EntryProperties | undefined {
  if (!isObject(value)) return undefined;
  const properties: EntryProperties = { ...value };
  keep(properties, 'WORK', readWork);
  return properties;
}

function readTags(value: unknown): TaskTag[] | null | undefined {
  if (value === null) return null;
  if (!Array.isArray(value)) return undefined;
  return value.filter((tag): tag is TaskTag => isObject(tag) && isText(tag.id) && isText(tag.name));
}

/** An entry or task with its document read; null when it has no id. */
export function readEntry(value: unknown): EntryRecord | null {
  if (!isObject(value) || !isId(value.id)) return null;
  const entry = entryDocuments.withDocument({ ...value, id: value.id }) as EntryRecord;
  for (const field of ['organizationId', 'ownerId', 'title', 'contentAsString', 'source', 'integrationSource']) {
    keep(entry, field, textOrNone);
  }
  keep(entry, 'workspaceId', (id) => (id === null || isText(id) ? id : undefined));
  keep(entry, 'attributes', readAttributes);
  keep(entry, 'properties', readProperties);
  keep(entry, 'taskTags', readTags);
  keep(entry, 'createdAt', readTimestamp);
  keep(entry, 'updatedAt', readTimestamp);
  keep(entry, 'commentsCount', countOrNone);
  keep(entry, 'fileUrls', idsOrNone);
  keep(entry, 'isLabelNote', (flag) => (typeof flag === 'boolean' ? flag : undefined));
  keep(entry, 'permissions', (kind) => (kind === 'private' || kind === 'organization' ? kind : undefined));
  return entry;
}

export function readChannel(value: unknown): ChannelRecord | null {
  if (!isObject(value) || !isId(value.id)) return null;
  const channel: ChannelRecord = { ...value, id: value.id };
  for (const field of ['name', 'emoji', 'visibility', 'ownerId', 'organizationId']) keep(channel, field, textOrNone);
  keep(channel, 'members', idsOrNone);
  keep(channel, 'createdAt', readTimestamp);
  return channel;
}

export function readOrganization(value: unknown): OrganizationRecord | null {
  if (!isObject(value) || !isId(value.id)) return null;
  const organization: OrganizationRecord = { ...value, id: value.id };
  keep(organization, 'name', textOrNone);
  keep(organization, 'integrations', (list) => (Array.isArray(list) ? list : undefined));
  return organization;
}

export function readMember(value: unknown): MemberRecord | null {
  if (!isObject(value) || !isId(value.uid)) return null;
  const member: MemberRecord = { ...value, uid: value.uid };
  keep(member, 'displayName', textOrNone);
  return member;
}

/** The records of a list that read; anything but a list is none. */
export function readList<T>(value: unknown, read: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const records: T[] = [];
  for (const item of value) {
    const record = read(item);
    if (record !== null) records.push(record);
  }
  return records;
}
