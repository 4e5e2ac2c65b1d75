import { createRouter, createWebHistory } from '@ionic/vue-router';

export function createAppRouter(baseURL: string) {
  return createRouter({
    history: createWebHistory(baseURL),
    routes: [
      { path: '/', name: 'index', component: () => import('./pages/StartPage.vue') },
      { path: '/:pathMatch(.*)*', name: 'not-found', component: () => import('./pages/NotFoundRoute.vue') },
    ],
  });
}
