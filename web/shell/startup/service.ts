// The service connection and the sign-in state, provided to components as `$functions` and `$auth`.
import type { App } from 'vue';
import type { RuntimeConfig } from '../config/runtime';
import { followAuthState } from '../gateway/auth-state';
import { initializeService } from '../gateway/service';
import { installAuthPlugin } from '../auth/plugin';
import { exposeLocalTestHooks } from './local-test-hooks';

export async function installService(app: App, config: RuntimeConfig): Promise<void> {
  const connection = await initializeService(config);
  app.config.globalProperties.$functions = connection.functions;
  app.config.globalProperties.$auth = connection.auth;
  followAuthState(connection.auth);
  installAuthPlugin(app, connection);
  if (config.useEmulator) exposeLocalTestHooks(connection);
}
