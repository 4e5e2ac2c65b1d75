// The window commands the title bar sends. A refused command leaves the window as it was;
// the user is not told.
import { currentWindowLabel, invoke } from './bridge';
import { isDesktopShell } from './detect';

export type WindowAction = 'close' | 'minimize' | 'toggle_maximize';

export async function windowCommand(action: WindowAction): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invoke(`plugin:window|${action}`, { label: currentWindowLabel() });
  } catch {
    // Refused or failed: nothing to show.
  }
}
