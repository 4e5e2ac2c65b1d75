// The desktop program's recording commands. A failure rejects with the program's own text.
import { invoke } from './bridge';

export function listAudioDevices(): Promise<unknown> {
  return invoke('list_audio_devices');
}

export function startRecording(deviceId: string): Promise<unknown> {
  return invoke('start_recording', { deviceId });
}

export function stopRecording(): Promise<unknown> {
  return invoke('stop_recording');
}

/** The text of a rejected command: the program rejects with a plain text, the page's own code with an Error. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
