// The entry module: creates the application and runs the start-up modules strictly in order.
import { createApp } from 'vue';
import { IonicVue } from '@ionic/vue';
import App from './App.vue';
import { getAppConfig, getAppPrompts } from '../core/config/app-config';
import { useRuntimeConfig } from '../core/config/runtime';
import { reportError } from '../core/report-error';
import { createAppRouter } from './routes/router';
import { installAnalytics } from './startup/analytics';
import { installBuildCheck } from './startup/build-manifest';
import { installChunkReload } from './startup/chunk-reload';
import { useColorMode } from '../core/ui/color-mode';
import { registerListComponents } from './startup/components';
import { installCrashReporting } from './startup/crash-reporting';
import { currentDevice } from '../core/ui/device';
import { createMessages } from './startup/messages';
import { installService } from './startup/service';
import { showToast } from '../core/layout/toaster';
import { provideSubsystemFeatures } from './startup/features';
import { detectTeamsTab } from '../integrations/teams/detect';
import '../core/styles/main.css';

async function start(): Promise<void> {
  const config = useRuntimeConfig();
  // A production build replaces the flag with false and drops the import with all it reaches.
  const local = __OSTRELLE_LOCAL_BUILD__ && config.useEmulator ? await import('../local') : null;
  provideSubsystemFeatures();
  const app = createApp(App);
  const router = createAppRouter(config.baseURL);
  // Before the router is installed: installing it starts the first navigation.
  local?.installLocalRoutes(router);
  app.use(router);
  installBuildCheck(router, config);
  installChunkReload(router);
  installAnalytics(router, config);
  app.config.globalProperties.$device = currentDevice(config);
  useColorMode();
  app.use(await createMessages(config));
  app.use(IonicVue, { mode: 'ios' });
  const connection = await installService(app, config);
  local?.exposeLocalHooks(connection);
  app.config.globalProperties.$getAppConfig = getAppConfig;
  app.config.globalProperties.$getAppPrompts = getAppPrompts;
  await installCrashReporting(app, router, config);
  app.config.globalProperties.$showToast = showToast;
  registerListComponents(app);
  await router.isReady();
  app.mount('#app');
  detectTeamsTab();
  local?.reportMountedToShell(router.currentRoute.value.path);
}

start().catch(reportError);
