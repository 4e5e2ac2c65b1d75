// Local builds only: adds the page that hosts the task components for the end-to-end tests
// ("/<organization>/app/local/tasks"), and the one that hosts the Microsoft context
// ("/<organization>/app/local/microsoft").
import type { Router } from 'vue-router';
import { routeName } from '../core/routes/names';

export function installTasksTestPage(router: Router): void {
  router.addRoute(routeName('organizationId-app'), {
    path: 'local/tasks',
    name: routeName('organizationId-app-local-tasks'),
    component: () => import('./TasksTestPage.vue'),
    meta: { title: 'Tasks (local)' },
  });
  router.addRoute(routeName('organizationId-app'), {
    path: 'local/microsoft',
    name: routeName('organizationId-app-local-microsoft'),
    component: () => import('./MicrosoftTestPage.vue'),
    meta: { title: 'Microsoft (local)' },
  });
}
