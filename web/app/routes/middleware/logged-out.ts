// The sign-in pages: shown to signed-out visitors; a signed-in one goes on into the organization.
import type { RouteLocationNormalized } from 'vue-router';
import { IS_NATIVE_MOBILE, isLoggedIn, useDeepLinkRoute } from '../../auth/plugin';
import { useRuntimeConfig } from '../../../core/config/runtime';
import { redirectOutcomeWaiting } from '../../../core/gateway/provider-sign-in';
import { initializeService } from '../../../core/gateway/service';
import { useGlobalLoading } from '../../../core/loading';
import { useDaily } from '../../../core/store/useDaily';
import { myDayPath } from '../../../core/routes/names';
import type { MiddlewareResult } from '../../../core/routes/middleware-types';

const DESKTOP_HAND_OFF = 'desktopApp=true';

export default async function loggedOut(
  to: RouteLocationNormalized,
  from: RouteLocationNormalized,
): Promise<MiddlewareResult> {
  const connection = await initializeService();
  // Back from a provider's redirect the user is signed in already; the sign-in page still has to
  // finish that sign-in (announce a new user, link a credential, open the right page), so it shows.
  if (await redirectOutcomeWaiting(connection.auth, useRuntimeConfig().useEmulator)) return undefined;
  if (!(await isLoggedIn(connection))) return undefined;
  const daily = useDaily();
  if (!daily.activeOrganizationId.value) {
    const loading = useGlobalLoading();
    loading.showLoading();
    try {
      await initializeService();
      await daily.initialize();
    } finally {
      loading.hideLoading();
    }
  }
  const deepLink = useDeepLinkRoute().value;
  if (IS_NATIVE_MOBILE && deepLink) return deepLink;
  const active = daily.activeOrganizationId.value;
  // Without an organization there is no hand-off page to go to; the organizations page lets one be made.
  if (!active) return '/organizations';
  if (from.fullPath.includes(DESKTOP_HAND_OFF) || to.fullPath.includes(DESKTOP_HAND_OFF)) {
    return `/${active}/app/user/app-auth`;
  }
  return myDayPath(active);
}
