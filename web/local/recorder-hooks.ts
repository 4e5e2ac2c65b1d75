// Local builds only: lets the desktop tests and benchmarks see what became of every chunk.
import { observeChunks } from '../recorder/recording-session';
import { useRecorderState } from '../recorder/state';

/** What became of one chunk, with the page's times in milliseconds since the Unix epoch. */
export interface ChunkRecord {
  source: string;
  bytes: number;
  emittedAt: number;
  receivedAt: number;
  repliedAt: number | null;
  shownAt: number | null;
  outcome: 'pending' | 'transcribed' | 'failed';
  /** Tries the service could not take (busy, or out of time) before the outcome. */
  retries: number;
  /** Why a failed chunk's text was lost: the failure's message, as the console line gives it. */
  failure: string | null;
}

declare global {
  interface Window {
    __OSTRELLE_RECORDER__?: {
      items(): { text: string; source: string; timestamp: number }[];
      chunks(): ChunkRecord[];
      isRecording(): boolean;
    };
  }
}

// Kept for the page's lifetime, a few numbers each and at most MAX_RECORDS.
const chunkRecords: ChunkRecord[] = [];
const MAX_RECORDS = 5000;

function recordChunks(): void {
  observeChunks((chunk, receivedAt) => {
    const record: ChunkRecord = {
      source: chunk.source,
      bytes: chunk.chunk.length,
      emittedAt: chunk.timestamp,
      receivedAt,
      repliedAt: null,
      shownAt: null,
      outcome: 'pending',
      retries: 0,
      failure: null,
    };
    if (chunkRecords.length < MAX_RECORDS) chunkRecords.push(record);
    return {
      replied: () => (record.repliedAt = Date.now()),
      transcribed: () => (record.outcome = 'transcribed'),
      retried: () => (record.retries += 1),
      shown: () => (record.shownAt = Date.now()),
      failed: (message) => {
        record.outcome = 'failed';
        record.failure = message;
      },
    };
  });
}

export function exposeRecorderTestHooks(): void {
  if (window.__OSTRELLE_RECORDER__) return;
  recordChunks();
  const state = useRecorderState();
  window.__OSTRELLE_RECORDER__ = {
    items: () => state.transcriptItems.value.map(({ text, source, timestamp }) => ({ text, source, timestamp })),
    chunks: () => chunkRecords.map((record) => ({ ...record })),
    isRecording: () => state.isRecording.value,
  };
}
