// Local builds only: lets the desktop tests and benchmarks see what became of every chunk. A
// production build never calls this.
import { chunkRecords, type ChunkRecord } from './recording-session';
import { useRecorderState } from './state';

declare global {
  interface Window {
    __OSTRELLE_RECORDER__?: {
      items(): { text: string; source: string; timestamp: number }[];
      chunks(): ChunkRecord[];
      isRecording(): boolean;
    };
  }
}

export function exposeRecorderTestHooks(): void {
  if (!window.__OSTRELLE_CONFIG__?.useEmulator || window.__OSTRELLE_RECORDER__) return;
  const state = useRecorderState();
  window.__OSTRELLE_RECORDER__ = {
    items: () => state.transcriptItems.value.map(({ text, source, timestamp }) => ({ text, source, timestamp })),
    chunks: () => chunkRecords.map((record) => ({ ...record })),
    isRecording: () => state.isRecording.value,
  };
}
