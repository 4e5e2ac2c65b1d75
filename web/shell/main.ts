// The entry module: creates the application and runs the start-up modules strictly in order.
import { createApp, defineAsyncComponent } from 'vue';
import { IonicVue } from '@ionic/vue';
import App from './App.vue';
import { getAppConfig, getAppPrompts } from './config/app-config';
import { useRuntimeConfig } from './config/runtime';
import { reportError } from './report-error';
import { createAppRouter } from './routes/router';
import { installAnalytics } from './startup/analytics';
import { installBuildCheck } from './startup/build-manifest';
import { installChunkReload } from './startup/chunk-reload';
import { useColorMode } from './startup/color-mode';
import { registerListComponents } from './startup/components';
import { installCrashReporting } from './startup/crash-reporting';
import { currentDevice } from './startup/device';
import { createMessages } from './startup/messages';
import { reportMountedToShell } from './startup/local-test-hooks';
import { installService } from './startup/service';
import { showToast } from './layout/toaster';
import { installTasksTestPage } from '../tasks/local-test-page';
import { installTaskSlots } from '../tasks/entry-slots';
import { setSummaryComponent } from '../recorder/summary-slot';
import './styles/main.css';

async function start(): Promise<void> {
  const config = useRuntimeConfig();
  installTaskSlots();
  setSummaryComponent(defineAsyncComponent(() => import('../entries/components/ReplyMarkdown.vue')));
  const app = createApp(App);
  const router = createAppRouter(config.baseURL);
  // Before the router is installed: installing it starts the first navigation.
  if (config.useEmulator) installTasksTestPage(router);
  app.use(router);
  installBuildCheck(router, config);
  installChunkReload(router);
  installAnalytics(router, config);
  app.config.globalProperties.$device = currentDevice(config);
  useColorMode();
  app.use(await createMessages(config));
  app.use(IonicVue, { mode: 'ios' });
  await installService(app, config);
  app.config.globalProperties.$getAppConfig = getAppConfig;
  app.config.globalProperties.$getAppPrompts = getAppPrompts;
  await installCrashReporting(app, router, config);
  app.config.globalProperties.$showToast = showToast;
  registerListComponents(app);
  await router.isReady();
  app.mount('#app');
  if (config.useEmulator) reportMountedToShell(router.currentRoute.value.path);
}

start().catch(reportError);
