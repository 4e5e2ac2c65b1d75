// Local builds only (they talk to the emulators): lets the end-to-end tests sign in before
// the sign-in screens exist. A production build never calls this.
import { signInWithEmailAndPassword, signOut } from 'firebase/auth';
import { invoke } from '../desktop/bridge';
import { isDesktopShell } from '../desktop/detect';
import type { ServiceConnection } from '../gateway/service';
import { useDailyAppState } from '../store/initialize';

declare global {
  interface Window {
    __OSTRELLE_LOCAL__?: {
      signIn(email: string, password: string): Promise<string>;
      signOut(): Promise<void>;
      dailyAppState(): unknown;
    };
  }
}

export function exposeLocalTestHooks(connection: ServiceConnection): void {
  window.__OSTRELLE_LOCAL__ = {
    signIn: async (email, password) => (await signInWithEmailAndPassword(connection.auth, email, password)).user.uid,
    signOut: () => signOut(connection.auth),
    dailyAppState: () => JSON.parse(JSON.stringify(useDailyAppState().value)),
  };
}

/** Under the desktop program, tells its log that the web client has mounted, and in which program
 * version (the desktop tests read it, also across a restart into an update). */
export function reportMountedToShell(path: string): void {
  if (!isDesktopShell()) return;
  const titleBar = document.querySelector('.title-bar') !== null;
  invoke<string>('plugin:app|version')
    .catch(() => 'unknown')
    .then((version) => {
      const message = `OSTRELLE-WEB mounted ${JSON.stringify({ path, titleBar, version })}`;
      return invoke('plugin:log|log', { level: 3, message });
    })
    .catch(() => undefined);
}
