// The transcript: cleaned transcription texts, merged into runs of one speaker side, and the prompt
// that turns them into a meeting document.
import type { AudioChunkSource } from '../core/desktop/audio-chunks';

export interface TranscriptItem {
  text: string;
  source: AudioChunkSource;
  /** When the audio was captured: the chunk's own time, so a slow upload keeps its place. */
  timestamp: number;
  /** The id its chunk went with, kept while a later chunk may still revise it. */
  chunk?: string;
  /** How many of its last words the next chunk of its stream may say again in their place. */
  tentative?: number;
}

/** A chunk's reply saying that its first words replace the last `words` words of chunk `chunk`. */
export interface TranscriptRevision {
  chunk: string;
  words: number;
}

/** The revision a transcription reply carries, or null when it carries no well-formed one. */
export function revisionOf(reply: { revises?: unknown }): TranscriptRevision | null {
  const revises = reply.revises as { chunk?: unknown; words?: unknown } | null | undefined;
  if (typeof revises !== 'object' || revises === null) return null;
  const { chunk, words } = revises;
  if (typeof chunk !== 'string' || typeof words !== 'number' || !Number.isInteger(words) || words < 0) return null;
  return { chunk, words };
}

/** The number of tentative last words a reply marks, or undefined for none or a malformed count. */
export function tentativeOf(reply: { tentative?: unknown }): number | undefined {
  const { tentative } = reply;
  return typeof tentative === 'number' && Number.isInteger(tentative) && tentative >= 0 ? tentative : undefined;
}

const names = (revision: TranscriptRevision, item: TranscriptItem) =>
  item.chunk === revision.chunk && item.tentative === revision.words;

/**
 * `item` with `revision` applied: without its tentative last words and revisable no more, or null when
 * no word of it is left. `item` itself when the revision does not name it with the words it still has
 * (another item, a revision that came already, a count that differs).
 */
export function revisedItem(item: TranscriptItem, revision: TranscriptRevision): TranscriptItem | null {
  if (!names(revision, item)) return item;
  const words = item.text.split(/\s+/).filter((word) => word !== '');
  const text = words.slice(0, words.length - Math.min(words.length, revision.words)).join(' ');
  return text === '' ? null : { text, source: item.source, timestamp: item.timestamp };
}

/** The items with `revision` applied (see `revisedItem`); null when it names none of them: nothing changes then. */
export function reviseTranscript(
  items: readonly TranscriptItem[],
  revision: TranscriptRevision,
): TranscriptItem[] | null {
  const at = items.findIndex((item) => names(revision, item));
  if (at < 0) return null;
  const revised = revisedItem(items[at]!, revision);
  return revised === null
    ? items.filter((_, index) => index !== at)
    : items.map((other, index) => (index === at ? revised : other));
}

/** A chunk whose text has not reached the transcript: still waiting for the transcriber, or failed. */
export interface BacklogChunk {
  id: number;
  source: AudioChunkSource;
  timestamp: number;
  state: 'waiting' | 'failed';
  /** The last failure's text, for a failed chunk. */
  failure: string;
}

/** One row of the shown conversation: merged text, a mark where text is still coming, or a failed chunk. */
export type TranscriptRow =
  | { kind: 'text'; item: TranscriptItem; parts: readonly string[] }
  | { kind: 'waiting'; source: AudioChunkSource; timestamp: number; count: number }
  | { kind: 'failed'; chunk: BacklogChunk };

/** The transcriber's "$" markers removed, longest first so "$$$" is never broken up. */
export function cleanTranscription(text: string): string {
  return text.split('$$$').join('').split('$$').join('').split('$ ').join('');
}

export function mergeTranscript(items: readonly TranscriptItem[]): TranscriptItem[] {
  const kept = items.filter((item) => item.text.trim() !== '');
  const ordered = [...kept].sort((a, b) => a.timestamp - b.timestamp);
  const merged: TranscriptItem[] = [];
  for (const item of ordered) {
    const last = merged[merged.length - 1];
    if (last && last.source === item.source) last.text = `${last.text} ${item.text}`;
    else merged.push({ ...item });
  }
  return merged;
}

export function documentPrompt(merged: readonly TranscriptItem[], entryPlainText: string): string {
  return (
    "Don't make any thing that wasn't said! If it's meeting create: Summary, Overview, Conclusions, Action Items. " +
    'Create a document from the following transcriptions: ' +
    merged.map((item) => item.text).join('\n') +
    '.\n\n' +
    ' '.repeat(12) +
    'Combine with the following notes from the user: ' +
    entryPlainText +
    '.\n' +
    ' '.repeat(8)
  );
}

// Each run's text is kept between renders, in parts of this many items: a new item adds to the last
// part only, so the shown text grows without rebuilding the whole conversation on every chunk.
const RUN_PART_ITEMS = 32;

interface RunText {
  items: TranscriptItem[];
  parts: string[];
  text: string;
}

// By a run's first item; a run whose first item is gone is let go with it.
const runTexts = new WeakMap<TranscriptItem, RunText>();

const shownText = (item: TranscriptItem) => /\S/.test(item.text);

function appendToRun(run: RunText, item: TranscriptItem): void {
  const at = run.items.length;
  run.items.push(item);
  if (at === 0) {
    run.parts.push(item.text);
    run.text = item.text;
    return;
  }
  if (at % RUN_PART_ITEMS === 0) run.parts.push(` ${item.text}`);
  else run.parts[run.parts.length - 1] = `${run.parts[run.parts.length - 1]} ${item.text}`;
  run.text = `${run.text} ${item.text}`;
}

// Back to its first `count` items, after items left or came between the kept ones.
function cutRun(run: RunText, count: number): void {
  const kept = run.items.slice(0, count);
  run.items.length = 0;
  run.parts.length = 0;
  run.text = '';
  for (const item of kept) appendToRun(run, item);
}

function byCaptureTime<T extends { timestamp: number }>(list: readonly T[]): readonly T[] {
  for (let i = 1; i < list.length; i += 1) {
    if (list[i]!.timestamp < list[i - 1]!.timestamp) return [...list].sort((a, b) => a.timestamp - b.timestamp);
  }
  return list;
}

/**
 * The conversation as shown: the merged transcript with the backlog in its places by capture time.
 * A waiting chunk keeps the texts on either side apart, so nothing is joined across a gap; waiting
 * chunks next to each other make one mark that counts them. A text row's `parts` joined are its text.
 */
export function transcriptRows(items: readonly TranscriptItem[], backlog: readonly BacklogChunk[]): TranscriptRow[] {
  const said = byCaptureTime(items);
  const held = byCaptureTime(backlog);
  const rows: TranscriptRow[] = [];
  // The open run: its kept text, how many of its items this conversation has, and its row.
  let run: RunText | null = null;
  let runLength = 0;
  let runRow: { item: TranscriptItem } | null = null;
  const closeRun = () => {
    if (run && runRow) {
      if (runLength < run.items.length) cutRun(run, runLength);
      runRow.item.text = run.text;
    }
    run = null;
    runRow = null;
  };
  let i = 0;
  let j = 0;
  while (i < said.length || j < held.length) {
    // An item goes before a chunk of the same capture time.
    if (i < said.length && (j >= held.length || said[i]!.timestamp <= held[j]!.timestamp)) {
      const item = said[i++]!;
      if (!shownText(item)) continue;
      const open = run as RunText | null;
      if (open && runRow!.item.source === item.source) {
        if (runLength < open.items.length && open.items[runLength] !== item) cutRun(open, runLength);
        if (runLength === open.items.length) {
          appendToRun(open, item);
          // Its own run's text, if it had one, is part of this one now.
          runTexts.delete(item);
        }
        runLength += 1;
        continue;
      }
      closeRun();
      let started = runTexts.get(item);
      if (!started) {
        started = { items: [], parts: [], text: '' };
        runTexts.set(item, started);
        appendToRun(started, item);
      }
      const row = {
        kind: 'text' as const,
        item: { text: item.text, source: item.source, timestamp: item.timestamp },
        parts: started.parts,
      };
      rows.push(row);
      run = started;
      runLength = 1;
      runRow = row;
      continue;
    }
    closeRun();
    const chunk = held[j++]!;
    const last = rows[rows.length - 1];
    if (chunk.state === 'failed') rows.push({ kind: 'failed', chunk });
    else if (last?.kind === 'waiting') last.count += 1;
    else rows.push({ kind: 'waiting', source: chunk.source, timestamp: chunk.timestamp, count: 1 });
  }
  closeRun();
  return rows;
}
