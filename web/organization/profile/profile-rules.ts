// The profile page's rules: which value a field shows, where the name starts, when deletion happens
// and what the export asks for.
import { formatDate } from '../../core/model/date-format';

import type { DeletionStatus } from '../../core/gateway/replies';

export type { DeletionStatus };

export interface ExportOptions {
  includeMembers: boolean;
  includeRecentEntries: boolean;
  includeAIChats: boolean;
  daysRange: number;
  maxAIChats: number;
}

export const DEFAULT_EXPORT_OPTIONS: Readonly<ExportOptions> = {
  includeMembers: true,
  includeRecentEntries: true,
  includeAIChats: true,
  daysRange: 7,
  maxAIChats: 5,
};

/** The bounds the service holds the export's numbers to. */
export const EXPORT_NUMBER_BOUNDS = {
  daysRange: { min: 1, max: 365 },
  maxAIChats: { min: 0, max: 50 },
} as const;
export type ExportNumberField = keyof typeof EXPORT_NUMBER_BOUNDS;

/** What is wrong with a number typed into an export field, or null when it may be sent. */
export function exportNumberProblem(field: ExportNumberField, label: string, value: number): string | null {
  const { min, max } = EXPORT_NUMBER_BOUNDS[field];
  return Number.isInteger(value) && value >= min && value <= max
    ? null
    : `${label} must be a whole number from ${min} to ${max}.`;
}

export const DELETION_DELAY_DAYS = 30;

/** The edited value when there is one, else the stored one. */
export function shownValue(edited: string, stored: unknown): string {
  if (edited !== '') return edited;
  return typeof stored === 'string' ? stored : '';
}

/** The profile's own name first, so that a name saved here is the one shown after a reload. */
export function initialName(profileName: unknown, accountName: string | null | undefined): string {
  if (typeof profileName === 'string' && profileName !== '') return profileName;
  return accountName || 'Unknown';
}

/** The day the pending request is carried out, "MMMM D, YYYY"; empty while none is pending. */
export function deletionDay(status: DeletionStatus | null | undefined): string {
  const seconds = status?.doc?.requestedAt?._seconds;
  if (typeof seconds !== 'number') return '';
  const day = new Date(seconds * 1000);
  day.setDate(day.getDate() + DELETION_DELAY_DAYS);
  return formatDate(day, 'MMMM D, YYYY');
}

export const deletionPending = (status: DeletionStatus | null | undefined) => Boolean(status?.doc);

export const userPicturePath = (organizationId: string, uuid: string, fileName: string) =>
  `organizations/${organizationId}/userIcons/${uuid}-${fileName}`;
