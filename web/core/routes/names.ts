// Route names carry the locale suffix; checks compare whole names, never substrings of paths.
import type { LocationQueryRaw, RouteLocationNormalized } from 'vue-router';

export const LOCALE_SUFFIX = '___en';
export const routeName = (base: string) => `${base}${LOCALE_SUFFIX}`;

export const AUTH_ROUTE = routeName('auth');
export const INVITATION_ROUTE = routeName('invitation');
export const ORGANIZATION_ROUTE_PREFIX = 'organizationId-';

const nameOf = (to: RouteLocationNormalized) => (typeof to.name === 'string' ? to.name : '');

export function isSignInRoute(to: RouteLocationNormalized): boolean {
  return nameOf(to) === AUTH_ROUTE;
}

/** An address of the short form "/app/…", resolved to the active organization. */
export function isShortLink(to: RouteLocationNormalized): boolean {
  return to.path === '/app' || to.path.startsWith('/app/');
}

export function isOrganizationRoute(to: RouteLocationNormalized): boolean {
  return nameOf(to).startsWith(ORGANIZATION_ROUTE_PREFIX);
}

export function isInsideOrganizationApp(to: RouteLocationNormalized): boolean {
  return nameOf(to).includes('-app-');
}

export function isInvitationRoute(to: RouteLocationNormalized): boolean {
  return nameOf(to) === INVITATION_ROUTE;
}

/** "key=value" pairs joined by "&", each side URI-encoded; arrays give one pair per value. */
export function encodeQuery(query: LocationQueryRaw): string {
  const pairs: string[] = [];
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined) continue;
    for (const item of Array.isArray(value) ? value : [value]) {
      // A bare key stays bare, as the address had it.
      pairs.push(
        item === null ? encodeURIComponent(key) : `${encodeURIComponent(key)}=${encodeURIComponent(String(item))}`,
      );
    }
  }
  return pairs.join('&');
}

export const myDayPath = (organizationId: string) => `/${organizationId}/app/my-day`;
