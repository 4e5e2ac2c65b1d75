// Reports the service's AI writes, and the follow-ups a user keeps from them. Report results are
// model output: they are read as data here and shown only through the note editor.
import { formatDate } from '../../core/model/date-format';

// A report and a kept follow-up are read with the service's replies.
import type { ReportAction, ReportActionState, ReportRecord } from '../../core/gateway/replies';

export type { ReportAction, ReportActionState, ReportRecord };

export type FollowUp = string | { label?: unknown } | unknown;

export interface ReportItem {
  title?: string;
  content?: string;
  followUps: FollowUp[];
}

export type ReportSection =
  | { key: string; heading: string | null; kind: 'text'; text: string }
  | { key: string; heading: string | null; kind: 'items'; items: ReportItem[] };

// These members open the report and need no heading of their own.
const UNTITLED_MEMBERS = new Set(['reasoning', 'insights']);

const capitalised = (name: string) => name.charAt(0).toUpperCase() + name.slice(1);
const textOrUndefined = (value: unknown) => (typeof value === 'string' ? value : undefined);

function itemOf(value: unknown): ReportItem {
  const item = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return {
    title: textOrUndefined(item.title),
    content: textOrUndefined(item.content),
    followUps: Array.isArray(item.follow_up) ? item.follow_up : [],
  };
}

/**
 * The sections of a structured result in member order, or null when the result is not the JSON text
 * of an object. Members that are neither text nor a list are left out.
 */
export function reportSections(result: string): ReportSection[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(result);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const sections: ReportSection[] = [];
  for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
    const heading = UNTITLED_MEMBERS.has(key) ? null : capitalised(key);
    if (typeof value === 'string') sections.push({ key, heading, kind: 'text', text: value });
    else if (Array.isArray(value)) sections.push({ key, heading, kind: 'items', items: value.map(itemOf) });
  }
  return sections;
}

/** The text of a follow-up given as text or as an object with a text `label`; null for anything else. */
export function followUpText(followUp: FollowUp): string | null {
  if (typeof followUp === 'string') return followUp;
  if (followUp && typeof followUp === 'object' && typeof (followUp as { label?: unknown }).label === 'string') {
    return (followUp as { label: string }).label;
  }
  return null;
}

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

/** "dddd, MMM D" in local time, or an empty text without a timestamp. */
export function reportDate(createdAt: ReportRecord['createdAt']): string {
  if (!createdAt || typeof createdAt._seconds !== 'number') return '';
  const date = new Date(createdAt._seconds * 1000);
  return `${WEEKDAYS[date.getDay()]}, ${formatDate(date, 'MMM D')}`;
}
