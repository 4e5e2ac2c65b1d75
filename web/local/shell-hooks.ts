// Local builds only (they talk to the emulators): lets the end-to-end tests sign in before
// the sign-in screens exist.
import { invoke } from '../core/desktop/bridge';
import { deepLinkSubscription } from '../core/desktop/deep-link-sign-in';
import { isDesktopShell } from '../core/desktop/detect';
import { signInWithEmail, signOut } from '../core/gateway/auth';
import type { ServiceConnection } from '../core/gateway/service';
import { useDailyAppState } from '../core/store/initialize';

declare global {
  interface Window {
    __OSTRELLE_LOCAL__?: {
      signIn(email: string, password: string): Promise<string>;
      signOut(): Promise<void>;
      dailyAppState(): unknown;
      /** Resolves once the page's deep-link subscription has handled the link the shell held. */
      deepLinksSettled(): Promise<true>;
    };
  }
}

export function exposeLocalTestHooks(connection: ServiceConnection): void {
  window.__OSTRELLE_LOCAL__ = {
    signIn: async (email, password) => (await signInWithEmail(connection.auth, email, password)).uid,
    signOut: () => signOut(connection.auth),
    dailyAppState: () => JSON.parse(JSON.stringify(useDailyAppState().value)),
    deepLinksSettled: async () => {
      const subscription = deepLinkSubscription();
      if (!subscription) throw new Error('The page has not subscribed to deep links');
      await subscription;
      return true;
    },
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
