// The channel record as the client edits and sends it, the default new channel and the
// duplicate-name rule the pages check before saving.
import type { JSONContent } from '@tiptap/core';
import type { Label } from '../../core/store/types';
import { nameKey, trimmedName } from './channel-name';

export type ChannelVisibility = 'organization' | 'private';

export interface ChannelRecord {
  id?: string;
  name: string;
  description: string;
  period: number;
  schedule: string;
  templateEnabled: boolean;
  /** A document, or empty text when the channel has none; the service may hand it back as JSON text. */
  template: JSONContent | string;
  templateTitle: string;
  visibility: ChannelVisibility;
  ownerId: string;
  organizationId: string;
  members: string[];
  emoji?: string;
  icon?: string;
}

/** The recurrence presets of the form, in their order, keyed by the text their button shows. */
export const PERIOD_PRESETS: ReadonlyArray<readonly [string, number]> = [
  ['daily', 1],
  ['weekly', 7],
  ['bi-weekly', 14],
  ['monthly', 30],
  ['quarterly', 90],
];

export const CUSTOM_PERIOD_MIN = 1;
export const CUSTOM_PERIOD_MAX = 365;

export function getDefaultLabel(uid: string, organizationId: string): ChannelRecord {
  return {
    name: '',
    description: '',
    period: 0,
    schedule: '',
    templateEnabled: false,
    template: '',
    templateTitle: '',
    visibility: 'organization',
    ownerId: uid,
    organizationId,
    members: [uid],
  };
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The template as a document: the service may hand it back as the document's JSON text. */
function templateOf(value: unknown): JSONContent | string {
  if (typeof value === 'object' && value !== null) return value as JSONContent;
  if (typeof value !== 'string' || value === '') return '';
  try {
    const parsed: unknown = JSON.parse(value);
    return typeof parsed === 'object' && parsed !== null ? (parsed as JSONContent) : value;
  } catch {
    // Not JSON: the editor reads the text as it is, through the sanitiser.
    return value;
  }
}

/** A store channel as an editable record; missing fields take the default's values. */
export function channelRecordOf(label: Label, uid: string, organizationId: string): ChannelRecord {
  const base = getDefaultLabel(uid, organizationId);
  return {
    ...base,
    id: label.id,
    name: text(label.name),
    description: text(label.description),
    period: typeof label.period === 'number' && Number.isFinite(label.period) ? label.period : 0,
    schedule: text(label.schedule),
    templateEnabled: label.templateEnabled === true,
    template: templateOf(label.template),
    templateTitle: text(label.templateTitle),
    visibility: label.visibility === 'private' ? 'private' : 'organization',
    ownerId: text(label.ownerId) || base.ownerId,
    organizationId: text(label.organizationId) || base.organizationId,
    members: Array.isArray(label.members) ? label.members.filter((uid): uid is string => typeof uid === 'string') : [],
    ...(typeof label.emoji === 'string' ? { emoji: label.emoji } : {}),
    ...(typeof label.icon === 'string' ? { icon: label.icon } : {}),
  };
}

/** Who may see and write to a channel is its owner's choice alone; the service refuses anyone else. */
export function mayRegroup(label: Pick<ChannelRecord, 'ownerId'>, uid: string | undefined): boolean {
  return uid !== undefined && uid !== '' && label.ownerId === uid;
}

/**
 * A duplicate has the same organization and a name that reads the same (`nameKey`: letter case,
 * blanks, invisible characters and look-alike letters aside); a saved channel is no duplicate of itself.
 */
export function isDuplicateLabelName(
  label: { id?: string; name?: string; organizationId?: string },
  labels: readonly Pick<Label, 'id' | 'name' | 'organizationId'>[],
): boolean {
  const name = nameKey(label.name ?? '');
  return labels.some(
    (other) =>
      other.organizationId === label.organizationId &&
      nameKey(other.name ?? '') === name &&
      (!label.id || other.id !== label.id),
  );
}

/** The record as "UPSERT_LABEL" takes it: a template document goes as its JSON text. */
export function labelForUpsert<T extends { template?: unknown }>(label: T): T {
  const template = label.template;
  return template && typeof template !== 'string' ? { ...label, template: JSON.stringify(template) } : label;
}

/**
 * The create page refuses a name of blanks and invisible characters; the edit page only an empty
 * one, as it always has.
 * Returns whether the name may be saved.
 */
export function labelNameAccepted(name: string, page: 'create' | 'edit'): boolean {
  return page === 'create' ? trimmedName(name) !== '' : name !== '';
}
