// The entry editor screen's pure rules: placeholders, the opening document, the merge of daily
// attributes, the daily summary request, attachment size checks and the draft's write timing.
import type { JSONContent } from '@tiptap/core';
import { documentOf, parseDocumentText } from '../../core/model/entry-document';
import { MEDIUM_WIDTH } from '../../core/ui/device';
import { replaceTitleTokens, dailyUpdateTemplate } from '../../editor/templates';
import { createdSeconds } from './timeline';
import type { DailyAttributes, EntryWidget } from './widget';

export type EntryStep = 'entry' | 'tasks';

export const NOTE_BODY_PLACEHOLDER = 'Offload your mind and write down your thoughts...';
export const TASK_BODY_PLACEHOLDER = 'Enter task details here';
export const DAILY_BODY_PLACEHOLDER = 'Offload your mind and write down your achievements or document a progress...';

export interface PlaceholderOptions {
  contentPlaceholder?: string;
  titlePlaceholder?: string;
}

export function bodyPlaceholder(type: string, options?: PlaceholderOptions | null): string {
  if (options?.contentPlaceholder) return options.contentPlaceholder;
  if (type === 'note') return NOTE_BODY_PLACEHOLDER;
  if (type === 'task') return TASK_BODY_PLACEHOLDER;
  return DAILY_BODY_PLACEHOLDER;
}

export function titlePlaceholder(type: string, options?: PlaceholderOptions | null): string {
  if (type === 'note') return 'Untitled note';
  if (type === 'task') return 'Task name';
  return options?.titlePlaceholder || 'Title';
}

export function stepsFor(type: string): EntryStep[] {
  return type === 'today' ? ['entry', 'tasks'] : ['entry'];
}

/**
 * The title the screen opens with. Tokens take the day the entry is for, so a channel template
 * opened for another day names that day; without one, today.
 */
export function openingTitle(title: string | undefined, date: Date | null | undefined, now: Date = new Date()): string {
  return replaceTitleTokens(title ?? '', date ?? now);
}

export const EMPTY_DOCUMENT: JSONContent = { type: 'doc', content: [{ type: 'paragraph' }] };

/**
 * The first document: a saved entry's stored JSON (one empty paragraph when it does not parse), the
 * daily template for a new daily update, else the prepared record's content.
 */
export function initialDocument(entry: EntryWidget | null | undefined, type: string): JSONContent | string {
  if (entry?.createdAt) return (documentOf(entry) as JSONContent | null) ?? EMPTY_DOCUMENT;
  if (type === 'today') return dailyUpdateTemplate();
  const content = entry?.content;
  if (typeof content === 'string' && content !== '')
    return (parseDocumentText(content) as JSONContent | null) ?? content;
  return (content as JSONContent | undefined) ?? EMPTY_DOCUMENT;
}

export interface ScreenDailyAttributes {
  hours?: number;
  mood?: DailyAttributes['mood'];
  tasks?: DailyAttributes['tasks'];
  type?: string;
  summary?: string;
  progress?: unknown;
}

/** What the mood and hours pieces show and change. */
export type MoodAndHours = Pick<ScreenDailyAttributes, 'hours' | 'mood'>;

export const MERGED_DAILY_FIELDS = ['hours', 'mood', 'tasks', 'type', 'summary', 'progress'] as const;

function nonEmpty(value: unknown): boolean {
  if (value === null || value === undefined || value === '' || value === 0 || Number.isNaN(value)) return false;
  if (Array.isArray(value)) return value.length > 0;
  if (typeof value === 'object') return Object.keys(value as object).length > 0;
  return true;
}

/** The screen's attributes with every non-empty, non-zero incoming value taken over. */
export function mergeDailyAttributes(
  current: ScreenDailyAttributes,
  incoming: Partial<Record<string, unknown>> | null | undefined,
): ScreenDailyAttributes {
  const merged: ScreenDailyAttributes = { ...current };
  for (const field of MERGED_DAILY_FIELDS) {
    const value = incoming?.[field];
    if (nonEmpty(value)) (merged as Record<string, unknown>)[field] = value;
  }
  return merged;
}

/** An existing summary stays while the body's length moved by fewer than 5 characters since opening. */
export function keepsSummary(summary: string | undefined, textLength: number, openingLength: number): boolean {
  return Boolean(summary) && Math.abs(textLength - openingLength) < 5;
}

export function summaryMessages(system: string, title: string, plainText: string) {
  const user = ['Here is the document to summarize:', `Title of document: ${title},`, `Content: ${plainText}`]
    .join('\n')
    .replace(/\s+/g, ' ')
    .trim();
  return [
    { role: 'system' as const, content: system },
    { role: 'user' as const, content: user },
  ];
}

export const MAX_ATTACHMENT_BYTES = 104_857_600;

export function splitBySize<F extends { size: number }>(files: readonly F[]): { accepted: F[]; excluded: F[] } {
  const accepted: F[] = [];
  const excluded: F[] = [];
  for (const file of files) (file.size > MAX_ATTACHMENT_BYTES ? excluded : accepted).push(file);
  return { accepted, excluded };
}

export function tooLargeMessage(count: number): string {
  return count === 1
    ? 'File was too large and has been excluded. The maximum allowed limit is 100 MB.'
    : `${count} files were too large and have been excluded. The maximum allowed limit is 100 MB.`;
}

export function mediaKindOf(fileType: string): 'image' | 'video' {
  return fileType.startsWith('video/') ? 'video' : 'image';
}

/**
 * A debounced writer with a longest wait: each call schedules a write `wait` ms later, and pending
 * calls never wait longer than `maxWait` ms in all. The last value wins.
 */
export function debouncedWriter<T>(write: (value: T) => void, wait: number, maxWait: number) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let firstPendingAt: number | null = null;
  let pending: { value: T } | null = null;
  const flush = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    firstPendingAt = null;
    if (!pending) return;
    const { value } = pending;
    pending = null;
    write(value);
  };
  const schedule = (value: T) => {
    const now = Date.now();
    pending = { value };
    if (firstPendingAt === null) firstPendingAt = now;
    if (timer !== undefined) clearTimeout(timer);
    const delay = Math.min(wait, Math.max(0, firstPendingAt + maxWait - now));
    timer = setTimeout(flush, delay);
  };
  schedule.flush = flush;
  schedule.cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    firstPendingAt = null;
    pending = null;
  };
  return schedule;
}

/**
 * The day a daily update's title names: a saved entry keeps the day it was created for, whatever
 * day the editor was opened on; a new one takes the editor's date.
 */
export function titleDate(saved: EntryWidget | null | undefined, date: Date | null | undefined): Date | null {
  const seconds = saved?.id ? createdSeconds(saved) : NaN;
  if (Number.isFinite(seconds)) return new Date(seconds * 1000);
  return date ?? null;
}

/** The title button: the channel's name for a dated daily update or an entry in a channel, else the kind. */
export function titleButtonText(type: string, channelName: string | null | undefined, dated: boolean): string {
  if (type === 'today' && dated && channelName) return channelName;
  if (type === 'task') return 'Task';
  if (channelName) return channelName;
  return 'Note';
}

export function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * Whether the screen reads and writes the unsaved daily update: only for a new daily update. A saved
 * one carries its document as `contentAsJsonString` and no `content`, and must never be replaced
 * by (or written over) the draft of a new one.
 */
export function usesDailyDraft(entry: EntryWidget | null | undefined, type: string): boolean {
  return type === 'today' && !entry?.content && !entry?.id && !entry?.createdAt;
}

/**
 * The AI panel starts open on the note page of a wide window, and on any width when the note was
 * opened to record: the recorder in the panel is what starts the recording.
 */
export function aiPanelStartsOpen(mode: 'modal' | 'route', windowWidth: number, action: unknown): boolean {
  return mode === 'route' && (windowWidth > MEDIUM_WIDTH || action === 'voice');
}

/**
 * The record the editor's save sends: the caller's channel joins a record that has none, and a
 * task's tags, like its properties, come from the caller's working copy.
 */
export function recordToSave(
  record: EntryWidget | null,
  channel: { id: string } | null,
  type: string,
  callerEntry: EntryWidget | null,
): EntryWidget | null {
  const labelled =
    channel && !record?.attributes?.label
      ? { ...(record ?? { id: null }), attributes: { ...(record?.attributes ?? {}), label: channel.id } }
      : record;
  if (type !== 'task' || !callerEntry || !('taskTags' in callerEntry)) return labelled;
  return { ...(labelled ?? { id: null }), taskTags: callerEntry.taskTags };
}

/**
 * The task properties a save sends. "Mark complete" changes the status on the record being edited;
 * it travels with the caller's task properties, or with the record's own when the caller gave none.
 */
export function taskPropertiesToSave(
  type: string,
  given: Record<string, unknown> | null,
  own: Record<string, unknown> | null,
  completed: boolean,
): Record<string, unknown> | null {
  if (type !== 'task') return given;
  if (!given) return own;
  const status = (own?.WORK as Record<string, unknown> | undefined)?.status;
  if (!completed || !status) return given;
  const work = (given.WORK ?? {}) as Record<string, unknown>;
  return { ...given, WORK: { ...work, status } };
}
