import { buildIdentity, runtimeConfig } from '../build-tools/settings';
import type { RuntimeConfig } from '../shell/config/runtime';

export function publishConfig(overrides: Partial<RuntimeConfig> = {}): RuntimeConfig {
  const config = { ...runtimeConfig(buildIdentity({}), {}), ...overrides };
  window.__OSTRELLE_CONFIG__ = config;
  return config;
}
