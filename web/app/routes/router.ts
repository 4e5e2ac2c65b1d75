import { createRouter, createWebHistory } from '@ionic/vue-router';
import type { RouteLocationNormalized } from 'vue-router';
import { encodeQuery } from '../../core/routes/names';
import { organizationMiddleware } from '../../organization/route-middleware';
import type { Middleware } from '../../core/routes/middleware-types';
import { ROUTES, type MiddlewareName } from './table';

// Named middlewares load on first use.
const NAMED_MIDDLEWARES: Record<MiddlewareName, () => Promise<{ default: Middleware }>> = {
  loggedin: () => import('./middleware/loggedin'),
  'logged-out': () => import('./middleware/logged-out'),
};

function namedMiddlewares(to: RouteLocationNormalized): MiddlewareName[] {
  return to.matched.flatMap((record) => record.meta.middleware ?? []);
}

export function createAppRouter(baseURL: string) {
  const router = createRouter({
    history: createWebHistory(baseURL),
    // Spaces in queries stay "%20", as every address the client builds spells them.
    stringifyQuery: (query) => encodeQuery(query ?? {}),
    routes: [
      ...ROUTES,
      // The desktop window opens the start page by its file name; it is the same page as "/".
      { path: '/index.html', redirect: (to) => ({ path: '/', query: to.query, hash: to.hash }) },
      { path: '/:pathMatch(.*)*', name: 'not-found', component: () => import('../pages/NotFoundRoute.vue') },
    ],
  });
  // The global middleware first, then the route's own, as in the route table.
  router.beforeEach(async (to: RouteLocationNormalized, from: RouteLocationNormalized) => {
    const global = await organizationMiddleware(to);
    if (global !== undefined) return global;
    for (const name of new Set(namedMiddlewares(to))) {
      const result = await (await NAMED_MIDDLEWARES[name]()).default(to, from);
      if (result !== undefined) return result;
    }
    return undefined;
  });
  return router;
}
