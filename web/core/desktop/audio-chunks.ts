// The recorder's audio from the desktop program: every "audio_chunk" event carries one complete
// Ogg Vorbis file from the microphone ("mic") or from what the computer plays ("system_audio").
import { listen, type UnlistenFn } from './bridge';

export const AUDIO_CHUNK_EVENT = 'audio_chunk';

export type AudioChunkSource = 'mic' | 'system_audio';

/** In the page an Ogg file per event; the program's own `AudioChunk` is PCM samples. */
export interface AudioChunk {
  /** One complete Ogg Vorbis file, as byte values. */
  chunk: number[];
  /** Milliseconds since the Unix epoch when the program sent it. */
  timestamp: number;
  source: AudioChunkSource;
}

const isByte = (value: unknown) => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 255;

/** The payload as an AudioChunk, or null when it is not one. */
export function audioChunkOf(payload: unknown): AudioChunk | null {
  if (payload === null || typeof payload !== 'object') return null;
  const { chunk, timestamp, source } = payload as Record<string, unknown>;
  if (!Array.isArray(chunk) || !chunk.every(isByte)) return null;
  if (typeof timestamp !== 'number' || !Number.isFinite(timestamp)) return null;
  if (source !== 'mic' && source !== 'system_audio') return null;
  return { chunk, timestamp, source };
}

/**
 * Calls `onChunk` for every audio chunk the program sends; resolves with the function that ends
 * the subscription (call it when the recorder goes away). A payload that is not an audio chunk is
 * written to the console and skipped. Rejects outside the desktop program.
 */
export function listenAudioChunks(onChunk: (chunk: AudioChunk) => void): Promise<UnlistenFn> {
  return listen<unknown>(AUDIO_CHUNK_EVENT, (event) => {
    const chunk = audioChunkOf(event.payload);
    if (chunk) onChunk(chunk);
    else console.error('Skipping a malformed audio chunk event');
  });
}
