// The update card's state and its steps against the shell's updater and process plugins.
import { Channel, invoke } from './bridge';
import { useSharedState } from '../store/shared';

export interface PendingUpdate {
  rid: number;
  available: boolean;
  version: string;
  body?: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const NO_NOTES = 'New version available';

export function useUpdateState() {
  return {
    isUpdateAvailable: useSharedState('isUpdateAvailable', () => false),
    isDownloading: useSharedState('isDownloading', () => false),
    downloadProgress: useSharedState('downloadProgress', () => 0),
    updateVersion: useSharedState('updateVersion', () => ''),
    updateNotes: useSharedState('updateNotes', () => ''),
    // The offered update itself, beside what the card shows of it: every copy of the card installs it.
    pendingUpdate: useSharedState<PendingUpdate | null>('pendingUpdate', () => null),
  };
}

/** Asks the feed; resolves to the offered update or null. Failures go to the console only. */
export async function checkForUpdate(): Promise<PendingUpdate | null> {
  const state = useUpdateState();
  try {
    const update = await invoke<PendingUpdate | null>('plugin:updater|check', {});
    if (!update || !update.available) return null;
    state.updateVersion.value = update.version;
    state.updateNotes.value = update.body || NO_NOTES;
    state.isUpdateAvailable.value = true;
    state.pendingUpdate.value = update;
    return update;
  } catch (error) {
    console.error('Error checking for updates:', error);
    return null;
  }
}

/** Downloads, installs and restarts; a failure gives the buttons back and keeps the last progress. */
export async function installUpdate(update: PendingUpdate | null): Promise<void> {
  if (!update) return;
  const state = useUpdateState();
  state.isDownloading.value = true;
  let received = 0;
  let total = 0;
  try {
    const onEvent = new Channel<DownloadEvent>((message) => {
      if (message.event === 'Started' && message.data.contentLength) {
        total = message.data.contentLength;
        console.log(`started downloading ${total} bytes`);
      } else if (message.event === 'Progress' && total > 0 && message.data.chunkLength) {
        received += message.data.chunkLength;
        state.downloadProgress.value = Math.round((received / total) * 100);
      } else if (message.event === 'Finished') {
        console.log('download finished');
      }
    });
    await invoke('plugin:updater|download_and_install', { onEvent, rid: update.rid });
    console.log('update installed');
    await invoke('plugin:process|restart');
  } catch (error) {
    console.error('Error during update:', error);
    state.isDownloading.value = false;
  }
}
