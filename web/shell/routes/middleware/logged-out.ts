// The sign-in pages: shown to signed-out visitors; a signed-in one goes on into the organization.
import type { RouteLocationNormalized } from 'vue-router';
import { IS_NATIVE_MOBILE, isLoggedIn, useDeepLinkRoute } from '../../auth/plugin';
import { initializeService } from '../../gateway/service';
import { useGlobalLoading } from '../../loading';
import { useDaily } from '../../store/useDaily';
import { myDayPath } from '../names';
import type { MiddlewareResult } from './types';

const DESKTOP_HAND_OFF = 'desktopApp=true';

export default async function loggedOut(
  to: RouteLocationNormalized,
  from: RouteLocationNormalized,
): Promise<MiddlewareResult> {
  if (!(await isLoggedIn())) return undefined;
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
