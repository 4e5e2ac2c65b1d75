// Device loading, start and stop through the desktop program's commands, with the panel's texts
// for every failure.
import {
  failureText,
  listAudioDevices,
  startRecording as startNative,
  stopRecording as stopNative,
} from '../core/desktop/recording-commands';
import { defaultSelection, isAudioDeviceList } from './devices';
import { newRecordingId, useRecorderState } from './state';

export function startFailureMessage(text: string): string {
  if (text.includes('screen recording permission')) {
    return 'Please grant screen recording permission in System Preferences and restart the app to enable system audio recording';
  }
  if (text.includes('microphone')) return 'Please grant microphone permission and try again';
  return `Failed to start recording: ${text}`;
}

export async function loadDevices(): Promise<void> {
  const state = useRecorderState();
  try {
    const devices = await listAudioDevices();
    if (!isAudioDeviceList(devices)) throw new Error('the program sent no device list');
    state.audioDevices.value = devices;
    const chosen = defaultSelection(devices, state.selectedMic.value, state.selectedSystem.value);
    state.selectedMic.value = chosen.selectedMic;
    state.selectedSystem.value = chosen.selectedSystem;
    state.error.value = '';
  } catch (failure) {
    state.error.value = `Failed to load audio devices: ${failureText(failure)}`;
  }
}

/** Resolves true when the recording runs. */
export async function startRecording(): Promise<boolean> {
  const state = useRecorderState();
  if (!state.selectedMic.value) {
    state.error.value = 'No microphone selected';
    return false;
  }
  state.error.value = '';
  try {
    await startNative(state.selectedMic.value);
    state.recordingId.value = newRecordingId();
    state.isRecording.value = true;
    state.showAdvanced.value = false;
    return true;
  } catch (failure) {
    console.error(failure);
    state.error.value = startFailureMessage(failureText(failure));
    state.isRecording.value = false;
    return false;
  }
}

/** Resolves true when the recording stopped; on failure the panel still offers "Stop". */
export async function stopRecording(): Promise<boolean> {
  const state = useRecorderState();
  try {
    await stopNative();
    state.isRecording.value = false;
    state.error.value = '';
    return true;
  } catch (failure) {
    state.error.value = `Failed to stop recording: ${failureText(failure)}`;
    return false;
  }
}
