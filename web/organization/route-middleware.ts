// The global organization middleware: resolves the organization of every address and loads
// the store for it before the page shows.
//
// Concurrency: navigations are serialised through `organizationInitializing`. A navigation that
// starts while another is resolving polls every 100 ms until that one has finished, so two quick
// navigations never initialise the store twice.
import type { RouteLocationNormalized } from 'vue-router';
import { initializeService } from '../core/gateway/service';
import { useGlobalLoading } from '../core/loading';
import { reportError } from '../core/report-error';
import { useSharedState } from '../core/store/shared';
import { useDaily } from '../core/store/useDaily';
import {
  encodeQuery,
  isInsideOrganizationApp,
  isOrganizationRoute,
  isShortLink,
  isSignInRoute,
} from '../core/routes/names';
import type { MiddlewareResult } from '../core/routes/middleware-types';

export const ORGANIZATION_POLL_MS = 100;

export function useOrganizationInitializing() {
  return useSharedState<boolean>('organizationInitializing', () => false);
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function resolveOrganization(to: RouteLocationNormalized): Promise<MiddlewareResult> {
  const daily = useDaily();
  const loading = useGlobalLoading();
  const connection = await initializeService();
  if (isShortLink(to) || isInsideOrganizationApp(to)) {
    await connection.auth.authStateReady();
    if (!connection.auth.currentUser) return '/auth';
  }
  if (isSignInRoute(to)) return undefined;
  await connection.auth.authStateReady();

  const wanted = to.params.organizationId;
  if (typeof wanted === 'string' && wanted !== daily.activeOrganizationId.value) {
    loading.showLoading();
    await daily.initialize(wanted, true);
    loading.hideLoading();
  }
  if (isShortLink(to)) {
    if (!daily.activeOrganizationId.value) {
      loading.showLoading();
      await daily.initialize();
      loading.hideLoading();
    }
    const active = daily.activeOrganizationId.value;
    if (!active) return '/organizations';
    const query = encodeQuery(to.query);
    return `/${active}${to.path}${query ? `?${query}` : ''}`;
  }
  if (isOrganizationRoute(to) && !daily.activeOrganizationId.value) return '/organizations';
  loading.hideLoading();
  return undefined;
}

export async function organizationMiddleware(to: RouteLocationNormalized): Promise<MiddlewareResult> {
  const initializing = useOrganizationInitializing();
  try {
    await initializeService();
    while (initializing.value) await sleep(ORGANIZATION_POLL_MS);
  } catch (error) {
    reportError(error);
    return '/organizations';
  }
  initializing.value = true;
  try {
    return await resolveOrganization(to);
  } catch (error) {
    useGlobalLoading().hideLoading();
    reportError(error);
    return '/organizations';
  } finally {
    initializing.value = false;
  }
}
