// The service connection and the sign-in state, provided to components as `$functions` and `$auth`.
import type { App } from 'vue';
import type { RuntimeConfig } from '../../shell/config/runtime';
import { followAuthState } from '../../shell/gateway/auth-state';
import { initializeService, type ServiceConnection } from '../../shell/gateway/service';
import { installAuthPlugin } from '../auth/plugin';

export async function installService(app: App, config: RuntimeConfig): Promise<ServiceConnection> {
  const connection = await initializeService(config);
  app.config.globalProperties.$functions = connection.functions;
  app.config.globalProperties.$auth = connection.auth;
  followAuthState(connection.auth);
  installAuthPlugin(app, connection);
  return connection;
}
