// The page's recording session: the "audio_chunk" listener and the chunk flow. The listener belongs
// to the page, not to the panel, so a panel that is unmounted while the recording goes on (a tab
// switch, say) loses no chunk: every file that arrives is transcribed and lands in the transcript.
// A chunk the transcriber cannot take yet keeps its audio here and goes again, in order of arrival.
import { aiSignature, aiVoiceUrl } from '../core/gateway/ai';
import { isDesktopShell } from '../core/desktop/detect';
import { listenAudioChunks, type AudioChunk } from '../core/desktop/audio-chunks';
import type { UnlistenFn } from '../core/desktop/bridge';
import { reportError } from '../core/report-error';
import { nextTick, toRaw, triggerRef } from 'vue';
import { levelsOf } from './meter';
import { useRecorderState } from './state';
import {
  cleanTranscription,
  revisedItem,
  revisionOf,
  tentativeOf,
  type BacklogChunk,
  type TranscriptItem,
  type TranscriptRevision,
} from './transcript';
import { RetryableVoiceError, useVoiceTranscription, VOICE_UPLOADS_AT_ONCE } from './voice-transcription';

type Transcriber = ReturnType<typeof useVoiceTranscription>;

let transcriber: Transcriber | null = null;

/** What the page learns of one chunk on its way to the transcript. */
export interface ChunkProgress {
  replied(): void;
  transcribed(): void;
  shown(): void;
  /** An upload the service could not take now; the chunk waits and goes again. */
  retried?(message: string): void;
  failed(message: string): void;
}

/** Called as each chunk arrives; local builds' tools use it to account for every chunk. */
export type ChunkObserver = (chunk: AudioChunk, receivedAt: number) => ChunkProgress;

// After the recording stops, a chunk goes this many more times: a busy service says when to come
// back and answers at once, while each time limit that runs out costs the whole limit.
export const BUSY_RETRIES_AFTER_STOP = 30;
export const TIMEOUT_RETRIES_AFTER_STOP = 2;
// Pauses after a failed try when the service names none: doubling, up to the longest.
const FIRST_PAUSE_MS = 1_000;
const LONGEST_PAUSE_MS = 16_000;

/** One chunk whose text has not reached the transcript. Only its bytes are kept, not the event's list. */
interface HeldChunk {
  id: number;
  bytes: Uint8Array;
  source: AudioChunk['source'];
  timestamp: number;
  /** The recording and source it belongs to, as its upload names them. */
  stream: string;
  progress: ChunkProgress | undefined;
  sending: boolean;
  /** Tries the service could not take since the recording stopped or the user asked again. */
  spent: { busy: number; timeout: number };
  /** Tries in a row the service could not take; sets the pause. */
  refusals: number;
  /** Why the last try failed for good. */
  failure: string;
  /** Its record in the shown backlog, while it has one. */
  shown: BacklogChunk | null;
  settle: () => void;
}

let observer: ChunkObserver | null = null;
let listening: Promise<UnlistenFn | null> | null = null;
const pending = new Set<Promise<void>>();
// In order of arrival: the chunks waiting for the transcriber or on their way to it.
const held: HeldChunk[] = [];
// Failed for good until the user asks again, each with its audio.
const failed = new Map<number, HeldChunk>();
let nextId = 1;
// Revisions that came before the chunk they name had its text: that chunk's id, and the count.
const earlyRevisions = new Map<string, number>();
let uploading = 0;
let pausedUntil = 0;
let wake: ReturnType<typeof setTimeout> | null = null;

/** Takes the access value and the voice address afresh, as a newly created panel does. */
export function configureTranscription(access = aiSignature(), voiceUrl = aiVoiceUrl()): void {
  transcriber = useVoiceTranscription(access, voiceUrl);
}

// The shown backlog follows the held and failed chunks, changed in place: a chunk's arrival or its
// text makes no new list of the whole backlog, which can be long while the transcriber lags.
// Its records carry no audio.
function showHeld(entry: HeldChunk, at: number): void {
  const record: BacklogChunk = {
    id: entry.id,
    source: entry.source,
    timestamp: entry.timestamp,
    state: 'waiting',
    failure: '',
  };
  entry.shown = record;
  changeBacklog((backlog) => backlog.splice(at, 0, record));
}

// The raw list, then one trigger: a splice through the reactive proxy sets every later index one by
// one, and a long backlog would pay a key and a trigger for each.
function changeBacklog(change: (backlog: BacklogChunk[]) => void): void {
  const shown = useRecorderState().chunkBacklog;
  change(toRaw(shown.value));
  triggerRef(shown);
}

function showFailed(entry: HeldChunk): void {
  unshow(entry);
  const record: BacklogChunk = {
    id: entry.id,
    source: entry.source,
    timestamp: entry.timestamp,
    state: 'failed',
    failure: entry.failure,
  };
  entry.shown = record;
  changeBacklog((backlog) => backlog.push(record));
}

function unshow(entry: HeldChunk): void {
  const record = entry.shown;
  entry.shown = null;
  if (!record) return;
  changeBacklog((backlog) => {
    const at = backlog.indexOf(record);
    if (at >= 0) backlog.splice(at, 1);
  });
}

function pauseAfter(refusals: number): number {
  return Math.min(FIRST_PAUSE_MS * 2 ** (refusals - 1), LONGEST_PAUSE_MS);
}

// Sends the oldest waiting chunks, as many at once as the service takes; none while it asked for a pause.
function sendWaiting(): void {
  if (wake) clearTimeout(wake);
  wake = null;
  const now = Date.now();
  if (now < pausedUntil) {
    wake = setTimeout(sendWaiting, pausedUntil - now);
    return;
  }
  for (const entry of held) {
    if (uploading >= VOICE_UPLOADS_AT_ONCE) break;
    if (entry.sending) continue;
    entry.sending = true;
    uploading += 1;
    void send(entry).finally(() => {
      uploading -= 1;
      sendWaiting();
    });
  }
}

function release(entry: HeldChunk): void {
  const at = held.indexOf(entry);
  if (at >= 0) held.splice(at, 1);
}

async function send(entry: HeldChunk): Promise<void> {
  const state = useRecorderState();
  if (!transcriber) configureTranscription();
  try {
    const chunkId = String(entry.id);
    const reply = await transcriber!.sendForTranscription(entry.bytes, state.selectedLanguage.value, {
      stream: entry.stream,
      chunk: chunkId,
    });
    entry.progress?.replied();
    if (typeof reply?.text !== 'string') throw new Error('The transcription reply has no text');
    addReply(entry, chunkId, { ...reply, text: reply.text });
    release(entry);
    unshow(entry);
    entry.progress?.transcribed();
    await nextTick();
    entry.progress?.shown();
    entry.settle();
  } catch (error) {
    const failure = error instanceof Error ? error.message : String(error);
    if (error instanceof RetryableVoiceError) {
      if (!state.isRecording.value) entry.spent[error.reason] += 1;
      const budget = error.reason === 'busy' ? BUSY_RETRIES_AFTER_STOP : TIMEOUT_RETRIES_AFTER_STOP;
      if (entry.spent[error.reason] <= budget) {
        entry.refusals += 1;
        entry.sending = false;
        pausedUntil = Math.max(pausedUntil, Date.now() + (error.retryAfterMs ?? pauseAfter(entry.refusals)));
        entry.progress?.retried?.(failure);
        return;
      }
    }
    release(entry);
    entry.failure = failure;
    failed.set(entry.id, entry);
    showFailed(entry);
    entry.progress?.failed(failure);
    // The chunk's audio stays for another try; the line says which file, so a failure is never silent.
    console.warn(`Transcription failed for the ${entry.source} chunk at ${entry.timestamp}:`, failure);
    entry.settle();
  }
}

// A chunk's reply into the transcript: its text whole, after the revision it carries has taken the
// words it says again off the chunk before. A revision naming a chunk whose text has not come yet is
// kept for it. Changed in place with one trigger: a copy of the whole transcript for each chunk would be
// garbage the web view keeps until it next collects.
function addReply(
  entry: HeldChunk,
  chunkId: string,
  reply: { text: string; tentative?: unknown; revises?: unknown },
): void {
  const shown = useRecorderState().transcriptItems;
  const items = toRaw(shown.value);
  const revision = revisionOf(reply);
  if (revision && !reviseInPlace(items, revision)) {
    if (held.some((other) => other !== entry && String(other.id) === revision.chunk))
      earlyRevisions.set(revision.chunk, revision.words);
  }
  const item: TranscriptItem = {
    text: cleanTranscription(reply.text),
    source: entry.source,
    timestamp: entry.timestamp,
  };
  const tentative = tentativeOf(reply);
  if (tentative !== undefined) Object.assign(item, { chunk: chunkId, tentative });
  const early = earlyRevisions.get(chunkId);
  earlyRevisions.delete(chunkId);
  const shownItem = early === undefined ? item : revisedItem(item, { chunk: chunkId, words: early });
  if (shownItem) items.push(shownItem);
  triggerRef(shown);
}

// The named item revised where it stands (or taken out when nothing of it is left); false when no item
// still has those tentative words. Looked for from the end, where the stream's last chunk is.
function reviseInPlace(items: TranscriptItem[], revision: TranscriptRevision): boolean {
  for (let at = items.length - 1; at >= 0; at -= 1) {
    const item = items[at]!;
    if (item.chunk !== revision.chunk) continue;
    const revised = revisedItem(item, revision);
    if (revised === item) return false;
    if (revised === null) items.splice(at, 1);
    else items[at] = revised;
    return true;
  }
  return false;
}

function hold(entry: HeldChunk): Promise<void> {
  const flow = new Promise<void>((settle) => {
    entry.settle = settle;
  });
  // Back in its place by arrival, so a chunk tried again still goes before later ones.
  const at = held.findIndex((other) => other.id > entry.id);
  const place = at < 0 ? held.length : at;
  held.splice(place, 0, entry);
  unshow(entry);
  showHeld(entry, place);
  sendWaiting();
  return flow;
}

// Not async: the event's byte list (eight bytes a value or more) is let go as soon as the file's
// bytes are copied out, not held by a suspended frame while the chunk waits its turn.
function transcribe(chunk: AudioChunk): Promise<void> {
  const state = useRecorderState();
  const progress = observer?.(chunk, Date.now());
  const bytes = Uint8Array.from(chunk.chunk);
  state.audioLevels.value = levelsOf(bytes);
  // The source and size say which file this is; the bytes themselves stay out of the log.
  console.log('Transcription result:', `${chunk.source} chunk of ${bytes.length} bytes at ${chunk.timestamp}`);
  const entry: HeldChunk = {
    id: nextId++,
    bytes,
    source: chunk.source,
    timestamp: chunk.timestamp,
    stream: `${state.recordingId.value}:${chunk.source}`,
    progress,
    sending: false,
    spent: { busy: 0, timeout: 0 },
    refusals: 0,
    failure: '',
    shown: null,
    settle: () => {},
  };
  return hold(entry);
}

/** Sends a chunk that failed for good once more, with a fresh set of tries. */
export function retryFailedChunk(id: number): Promise<void> {
  const entry = failed.get(id);
  if (!entry) return Promise.resolve();
  failed.delete(id);
  entry.sending = false;
  entry.spent = { busy: 0, timeout: 0 };
  entry.refusals = 0;
  return track(hold(entry));
}

/** Sets the one observer of arriving chunks (null: none). */
export function observeChunks(next: ChunkObserver | null): void {
  observer = next;
}

function track(flow: Promise<void>): Promise<void> {
  const guarded = flow.catch(reportError);
  pending.add(guarded);
  void guarded.finally(() => pending.delete(guarded));
  return guarded;
}

export function handleAudioChunk(chunk: AudioChunk): Promise<void> {
  try {
    return track(transcribe(chunk));
  } catch (error) {
    return track(Promise.reject(error));
  }
}

/** Starts listening once per page in the desktop program; later calls share that listener. */
export function ensureChunkListener(): Promise<UnlistenFn | null> {
  if (!isDesktopShell()) return Promise.resolve(null);
  if (!listening) {
    listening = listenAudioChunks((chunk) => void handleAudioChunk(chunk)).catch((error: unknown) => {
      reportError(error);
      listening = null;
      return null;
    });
  }
  return listening;
}

/** Tests: waits for every chunk flow that is still running. */
export async function settledChunkFlows(): Promise<void> {
  while (pending.size > 0) await Promise.all([...pending]);
}

/** Tests: ends the page's listener so the next case starts from a fresh page. */
export async function resetRecordingSession(): Promise<void> {
  const unlisten = await listening;
  listening = null;
  transcriber = null;
  for (const entry of held.splice(0)) entry.settle();
  failed.clear();
  earlyRevisions.clear();
  useRecorderState().chunkBacklog.value = [];
  pausedUntil = 0;
  if (wake) clearTimeout(wake);
  wake = null;
  await unlisten?.().catch(() => {});
}
