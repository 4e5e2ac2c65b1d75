// The transcript: cleaned transcription texts, merged into runs of one speaker side, and the prompt
// that turns them into a meeting document.
import type { AudioChunkSource } from '../core/desktop/audio-chunks';

export interface TranscriptItem {
  text: string;
  source: AudioChunkSource;
  /** When the audio was captured: the chunk's own time, so a slow upload keeps its place. */
  timestamp: number;
}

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
