// Tools of local builds only (they talk to the emulators): the hooks the end-to-end tests, desktop
// tests and benchmarks drive the page through, and the page that hosts the task components. The
// entry module loads this folder behind a build-time flag, so a production bundle holds none of it.
import type { Router } from 'vue-router';
import type { ServiceConnection } from '../core/gateway/service';
import { exposeAiTestHooks } from './ai-hooks';
import { exposeEntriesTestHooks } from './entries-hooks';
import { exposeOrganizationTestHooks } from './organization-hooks';
import { exposeRecorderTestHooks } from './recorder-hooks';
import { exposeLocalTestHooks, reportMountedToShell } from './shell-hooks';
import { installTasksTestPage } from './tasks-page';

/** Before the router is installed: installing it starts the first navigation. */
export function installLocalRoutes(router: Router): void {
  installTasksTestPage(router);
}

export function exposeLocalHooks(connection: ServiceConnection): void {
  exposeLocalTestHooks(connection);
  exposeEntriesTestHooks();
  exposeRecorderTestHooks();
  exposeOrganizationTestHooks();
  exposeAiTestHooks();
}

export { reportMountedToShell };
