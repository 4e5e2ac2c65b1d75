// The organization's own rules, without a DOM: its attributes record, the time-zone list, the
// picture address, the storage path of its icon and the invitation link.
import { formatDate } from '../core/model/date-format';

export interface Goal {
  label: string;
  id: string;
}

export interface CoreBehaviour {
  date: string;
  vision: string;
  values: string;
  goals: Goal[];
}

export const TIME_ZONES: readonly string[] = [
  'Africa/Cairo',
  'Africa/Johannesburg',
  'America/Chicago',
  'America/Los_Angeles',
  'America/Mexico_City',
  'America/New_York',
  'America/Sao_Paulo',
  'America/Toronto',
  'Asia/Dubai',
  'Asia/Hong_Kong',
  'Asia/Jakarta',
  'Asia/Kolkata',
  'Asia/Seoul',
  'Asia/Shanghai',
  'Asia/Singapore',
  'Asia/Tokyo',
  'Australia/Sydney',
  'Europe/Berlin',
  'Europe/London',
  'Europe/Moscow',
  'Europe/Paris',
  'Pacific/Auckland',
];

/** The zone the device reports, or "" when it names none. */
export function guessTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
}

/** The fixed zones, with the device's zone appended when it is not among them. */
export function timeZoneList(deviceZone: string): string[] {
  return deviceZone && !TIME_ZONES.includes(deviceZone) ? [...TIME_ZONES, deviceZone] : [...TIME_ZONES];
}

export function newCoreBehaviour(now: Date = new Date()): CoreBehaviour {
  return { date: now.toISOString(), vision: '', values: '', goals: [] };
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** A deep copy of the store's current record, read into its type; a missing one is a new record. */
export function coreBehaviourOf(stored: Record<string, unknown>, now: Date = new Date()): CoreBehaviour {
  const goals = Array.isArray(stored.goals) ? stored.goals : [];
  return {
    date: text(stored.date) || now.toISOString(),
    vision: text(stored.vision),
    values: text(stored.values),
    goals: goals
      .filter((goal): goal is Record<string, unknown> => typeof goal === 'object' && goal !== null)
      .map((goal) => ({ label: text(goal.label), id: text(goal.id) || crypto.randomUUID() })),
  };
}

/** The record as it is sent: goals with a blank label are dropped, the others keep their ids. */
export function coreBehaviourToSend(record: CoreBehaviour): CoreBehaviour {
  return { ...record, goals: record.goals.filter((goal) => goal.label.trim() !== '').map((goal) => ({ ...goal })) };
}

export function organizationIconPath(organizationId: string, uuid: string, fileName: string): string {
  return `organizations/${organizationId}/organizationIcons/${uuid}-${fileName}`;
}

/**
 * The picture shown for an organization: its own or a built-in one; null where none is shown and
 * the initials are drawn in the page (no outside service is sent the team's name).
 */
export function organizationPicture(logoUrl: string | null | undefined, preferAvatarUrl: boolean): string | null {
  if (logoUrl && !preferAvatarUrl) return logoUrl.startsWith('image-') ? `/organization/${logoUrl}` : logoUrl;
  return null;
}

/** Up to two letters: the first of the first two words, or the first two of a single word. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const letters = words.length > 1 ? words.slice(0, 2).map((word) => [...word][0]) : [...(words[0] ?? '')].slice(0, 2);
  return letters.join('').toUpperCase();
}

// Mid-tone backgrounds on which white letters stay readable in both colour modes.
const INITIALS_BACKGROUNDS = ['#5b6ee1', '#c2416b', '#2f8f6a', '#b8621b', '#7a4fc4', '#1f7fa8', '#a13f9c', '#4d7a1f'];

/** The same name always gets the same colour. */
export function initialsBackground(name: string): string {
  let hash = 0;
  for (const character of name) hash = (hash * 31 + character.codePointAt(0)!) >>> 0;
  return INITIALS_BACKGROUNDS[hash % INITIALS_BACKGROUNDS.length]!;
}

/** The link a new member opens; it names the inviting user only when one is signed in. */
export function invitationLink(appUrl: string, code: string, uid?: string | null): string {
  const link = `${appUrl}/invitation?code=${encodeURIComponent(code)}`;
  return uid ? `${link}&referrerId=${encodeURIComponent(uid)}` : link;
}

const two = (value: number) => String(value).padStart(2, '0');

/** "MMMM DD YYYY HH:mm" in local time. */
export function formatExpiry(date: Date): string {
  return `${formatDate(date, 'MMMM DD YYYY')} ${two(date.getHours())}:${two(date.getMinutes())}`;
}
