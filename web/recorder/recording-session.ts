// The page's recording session: the "audio_chunk" listener and the chunk flow. The listener belongs
// to the page, not to the panel, so a panel that is unmounted while the recording goes on (a tab
// switch, say) loses no chunk: every file that arrives is transcribed and lands in the transcript.
import { aiSignature, aiVoiceUrl } from '../shell/gateway/ai';
import { isDesktopShell } from '../shell/desktop/detect';
import { listenAudioChunks, type AudioChunk } from '../shell/desktop/audio-chunks';
import type { UnlistenFn } from '../shell/desktop/bridge';
import { reportError } from '../shell/report-error';
import { nextTick } from 'vue';
import { levelsOf } from './meter';
import { useRecorderState } from './state';
import { cleanTranscription } from './transcript';
import { useVoiceTranscription } from './voice-transcription';

type Transcriber = ReturnType<typeof useVoiceTranscription>;

let transcriber: Transcriber | null = null;

/** What became of one chunk, with the page's times in milliseconds since the Unix epoch. */
export interface ChunkRecord {
  source: string;
  bytes: number;
  emittedAt: number;
  receivedAt: number;
  repliedAt: number | null;
  shownAt: number | null;
  outcome: 'pending' | 'transcribed' | 'failed';
  /** Why a failed chunk's text was lost: the failure's message, as the console line gives it. */
  failure: string | null;
}

// What became of each chunk, kept for the page's lifetime (a few numbers each, at most MAX_RECORDS):
// the local builds' test hooks read it to account for every chunk.
export const chunkRecords: ChunkRecord[] = [];
const MAX_RECORDS = 5000;
let listening: Promise<UnlistenFn | null> | null = null;
const pending = new Set<Promise<void>>();

/** Takes the access value and the voice address afresh, as a newly created panel does. */
export function configureTranscription(access = aiSignature(), voiceUrl = aiVoiceUrl()): void {
  transcriber = useVoiceTranscription(access, voiceUrl);
}

async function transcribe(chunk: AudioChunk): Promise<void> {
  const state = useRecorderState();
  const record: ChunkRecord = {
    source: chunk.source,
    bytes: chunk.chunk.length,
    emittedAt: chunk.timestamp,
    receivedAt: Date.now(),
    repliedAt: null,
    shownAt: null,
    outcome: 'pending',
    failure: null,
  };
  if (chunkRecords.length < MAX_RECORDS) chunkRecords.push(record);
  const bytes = Uint8Array.from(chunk.chunk);
  state.audioLevels.value = levelsOf(bytes);
  // The source and size say which file this is; the bytes themselves stay out of the log.
  console.log('Transcription result:', `${chunk.source} chunk of ${bytes.length} bytes at ${chunk.timestamp}`);
  if (!transcriber) configureTranscription();
  try {
    const reply = await transcriber!.sendForTranscription(bytes, state.selectedLanguage.value);
    record.repliedAt = Date.now();
    if (typeof reply?.text !== 'string') throw new Error('The transcription reply has no text');
    const text = cleanTranscription(reply.text);
    state.transcriptItems.value = [
      ...state.transcriptItems.value,
      { text, source: chunk.source, timestamp: chunk.timestamp },
    ];
    record.outcome = 'transcribed';
    await nextTick();
    record.shownAt = Date.now();
  } catch (error) {
    record.outcome = 'failed';
    record.failure = error instanceof Error ? error.message : String(error);
    // The file's text is lost; the line says which file, so a lost chunk is never a silent one.
    console.warn(`Transcription failed for the ${chunk.source} chunk at ${chunk.timestamp}:`, record.failure);
  }
}

export function handleAudioChunk(chunk: AudioChunk): Promise<void> {
  const flow = transcribe(chunk).catch(reportError);
  pending.add(flow);
  void flow.finally(() => pending.delete(flow));
  return flow;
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
  chunkRecords.length = 0;
  await unlisten?.().catch(() => {});
}
