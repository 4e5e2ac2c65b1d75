// The page's recording session: the "audio_chunk" listener and the chunk flow. The listener belongs
// to the page, not to the panel, so a panel that is unmounted while the recording goes on (a tab
// switch, say) loses no chunk: every file that arrives is transcribed and lands in the transcript.
import { aiSignature, aiVoiceUrl } from '../core/gateway/ai';
import { isDesktopShell } from '../core/desktop/detect';
import { listenAudioChunks, type AudioChunk } from '../core/desktop/audio-chunks';
import type { UnlistenFn } from '../core/desktop/bridge';
import { reportError } from '../core/report-error';
import { nextTick } from 'vue';
import { levelsOf } from './meter';
import { useRecorderState } from './state';
import { cleanTranscription } from './transcript';
import { useVoiceTranscription } from './voice-transcription';

type Transcriber = ReturnType<typeof useVoiceTranscription>;

let transcriber: Transcriber | null = null;

/** What the page learns of one chunk on its way to the transcript. */
export interface ChunkProgress {
  replied(): void;
  transcribed(): void;
  shown(): void;
  failed(message: string): void;
}

/** Called as each chunk arrives; local builds' tools use it to account for every chunk. */
export type ChunkObserver = (chunk: AudioChunk, receivedAt: number) => ChunkProgress;

let observer: ChunkObserver | null = null;
let listening: Promise<UnlistenFn | null> | null = null;
const pending = new Set<Promise<void>>();

/** Takes the access value and the voice address afresh, as a newly created panel does. */
export function configureTranscription(access = aiSignature(), voiceUrl = aiVoiceUrl()): void {
  transcriber = useVoiceTranscription(access, voiceUrl);
}

async function transcribe(chunk: AudioChunk): Promise<void> {
  const state = useRecorderState();
  const progress = observer?.(chunk, Date.now());
  const bytes = Uint8Array.from(chunk.chunk);
  state.audioLevels.value = levelsOf(bytes);
  // The source and size say which file this is; the bytes themselves stay out of the log.
  console.log('Transcription result:', `${chunk.source} chunk of ${bytes.length} bytes at ${chunk.timestamp}`);
  if (!transcriber) configureTranscription();
  try {
    const reply = await transcriber!.sendForTranscription(bytes, state.selectedLanguage.value);
    progress?.replied();
    if (typeof reply?.text !== 'string') throw new Error('The transcription reply has no text');
    const text = cleanTranscription(reply.text);
    state.transcriptItems.value = [
      ...state.transcriptItems.value,
      { text, source: chunk.source, timestamp: chunk.timestamp },
    ];
    progress?.transcribed();
    await nextTick();
    progress?.shown();
  } catch (error) {
    const failure = error instanceof Error ? error.message : String(error);
    progress?.failed(failure);
    // The file's text is lost; the line says which file, so a lost chunk is never a silent one.
    console.warn(`Transcription failed for the ${chunk.source} chunk at ${chunk.timestamp}:`, failure);
  }
}

/** Sets the one observer of arriving chunks (null: none). */
export function observeChunks(next: ChunkObserver | null): void {
  observer = next;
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
  await unlisten?.().catch(() => {});
}
