// The service connection and the sign-in state, provided to components as `$functions` and `$auth`.
import type { App } from 'vue';
import type { RuntimeConfig } from '../../core/config/runtime';
import { followAuthState } from '../../core/gateway/auth-state';
import { initializeService, type ServiceConnection } from '../../core/gateway/service';
import { installAuthPlugin } from '../auth/plugin';

export async function installService(app: App, config: RuntimeConfig): Promise<ServiceConnection> {
  const connection = await initializeService(config);
  app.config.globalProperties.$functions = connection.functions;
  app.config.globalProperties.$auth = connection.auth;
  followAuthState(connection.auth);
  installAuthPlugin(app, connection);
  return connection;
}
