import type { RouteLocationNormalized } from 'vue-router';

/** Nothing to continue, a path to redirect to, or false to cancel the navigation. */
export type MiddlewareResult = void | string | false;
export type Middleware = (to: RouteLocationNormalized, from: RouteLocationNormalized) => Promise<MiddlewareResult>;
