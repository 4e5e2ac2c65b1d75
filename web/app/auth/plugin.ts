// The authentication plugin: the signed-in state and its helpers for every component.
import { readonly, type App } from 'vue';
import type { User } from '../../core/gateway/auth';
import { useCurrentUser, useLoggedIn } from '../../core/gateway/auth-state';
import { initializeService, type ServiceConnection } from '../../core/gateway/service';
import { useSharedState } from '../../core/store/shared';

/**
 * No native mobile build is made from this tree: the client runs in browsers and in the desktop
 * program. The flag keeps the mobile-only branches of the shared flows (app links, native
 * provider sign-in) in one visible place.
 */
export const IS_NATIVE_MOBILE = false;

/** The address of an invitation opened while signed out; the invitation page owns what happens next. */
export function useInvitationRoute() {
  return useSharedState<string>('invitationRoute', () => '');
}

/** Native mobile only: the path taken from the last opened app link. */
export function useDeepLinkRoute() {
  return useSharedState<string | null>('deepLinkRoute', () => null);
}

/**
 * The signed-in user, or null. Waits for the client's first report, so a stored sign-in that is
 * still being restored counts as signed in rather than as signed out.
 */
export async function isLoggedIn(connection?: ServiceConnection): Promise<User | null> {
  const { auth } = connection ?? (await initializeService());
  await auth.authStateReady();
  return auth.currentUser;
}

export function installAuthPlugin(app: App, connection: ServiceConnection): void {
  const properties = app.config.globalProperties;
  properties.$user = readonly(useCurrentUser());
  properties.$userLoggedIn = useLoggedIn();
  properties.$isLoggedIn = () => isLoggedIn(connection);
  properties.$firebaseApp = connection.instance;
  properties.$deepLinkRoute = useDeepLinkRoute();
}
