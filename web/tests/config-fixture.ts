import { buildIdentity, runtimeConfig } from '../build-tools/settings';
import type { RuntimeConfig } from '../core/config/runtime';

export function publishConfig(overrides: Partial<RuntimeConfig> = {}): RuntimeConfig {
  const config = { ...runtimeConfig(buildIdentity({}), {}), ...overrides };
  window.__OSTRELLE_CONFIG__ = config;
  return config;
}

/** The settings a production build requires, each with a stand-in value. */
export const PRODUCTION_FIREBASE = {
  OSTRELLE_WEB_MODE: 'production',
  OSTRELLE_FIREBASE_API_KEY: 'k',
  OSTRELLE_FIREBASE_AUTH_DOMAIN: 'd',
  OSTRELLE_FIREBASE_PROJECT_ID: 'p',
  OSTRELLE_FIREBASE_STORAGE_BUCKET: 'b',
  OSTRELLE_FIREBASE_MESSAGING_SENDER_ID: 'm',
  OSTRELLE_FIREBASE_APP_ID: 'a',
};
