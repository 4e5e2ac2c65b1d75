// The recorder's shared page states: they outlive the panel, so leaving the tab and coming back
// finds them unchanged; only a reload loses them.
import { useSharedState } from '../core/store/shared';
import type { AudioDevice } from './devices';
import { emptyLevels } from './meter';
import type { BacklogChunk, TranscriptItem } from './transcript';

export type RecorderView = 'recorder' | 'archive';

/** Letters and digits only: the transcriber takes few characters in a stream's name. */
export function newRecordingId(): string {
  return `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 10)}`;
}

export function useRecorderState() {
  return {
    audioDevices: useSharedState<AudioDevice[]>('audioDevices', () => []),
    selectedMic: useSharedState('selectedMic', () => ''),
    selectedSystem: useSharedState('selectedSystem', () => ''),
    selectedLanguage: useSharedState('selectedLanguage', () => 'en'),
    isRecording: useSharedState('isRecording', () => false),
    /** Names the running (or last) recording in its uploads, so the transcriber keeps its streams apart. */
    recordingId: useSharedState('recordingId', newRecordingId),
    error: useSharedState('error', () => ''),
    showAdvanced: useSharedState('showAdvanced', () => true),
    audioLevels: useSharedState('audioLevels', emptyLevels),
    smoothedLevels: useSharedState('smoothedLevels', emptyLevels),
    creatingTranscription: useSharedState('creatingTranscription', () => false),
    currentView: useSharedState<RecorderView>('currentView', () => 'recorder'),
    showLeaveDialog: useSharedState('showLeaveDialog', () => false),
    transcriptItems: useSharedState<TranscriptItem[]>('transcriptItems', () => []),
    /** The chunks whose text has not come yet, waiting or failed; their audio stays in the session. */
    chunkBacklog: useSharedState<BacklogChunk[]>('chunkBacklog', () => []),
  };
}
