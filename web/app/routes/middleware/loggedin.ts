// Pages for signed-in users only; a signed-out visit goes to the sign-in page, remembering an
// invitation address so that the sign-in can continue to it.
import type { RouteLocationNormalized } from 'vue-router';
import { isLoggedIn, useInvitationRoute } from '../../auth/plugin';
import { isInvitationRoute, isSignInRoute } from '../../../core/routes/names';
import type { MiddlewareResult } from '../../../core/routes/middleware-types';

export default async function loggedin(to: RouteLocationNormalized): Promise<MiddlewareResult> {
  if ((await isLoggedIn()) || isSignInRoute(to)) return undefined;
  if (isInvitationRoute(to)) useInvitationRoute().value = to.fullPath;
  return '/auth';
}
