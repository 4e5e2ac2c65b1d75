// Build settings of the web client. A local build (the default) talks to the local service's
// emulators; a production build must be given every real value, or it stops.
import { randomUUID } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import type { RuntimeConfig } from '../core/config/runtime';

type Env = Record<string, string | undefined>;

const LOCAL_FIREBASE = {
  apiKey: 'demo-local-api-key-000000000000000000000',
  authDomain: 'demo-ostrelle.firebaseapp.com',
  projectId: 'demo-ostrelle',
  storageBucket: 'demo-ostrelle.appspot.com',
  messagingSenderId: '000000000000',
  appId: '1:000000000000:web:0000000000000000000000',
};

const FIREBASE_ENV: Record<keyof typeof LOCAL_FIREBASE, string> = {
  apiKey: 'OSTRELLE_FIREBASE_API_KEY',
  authDomain: 'OSTRELLE_FIREBASE_AUTH_DOMAIN',
  projectId: 'OSTRELLE_FIREBASE_PROJECT_ID',
  storageBucket: 'OSTRELLE_FIREBASE_STORAGE_BUCKET',
  messagingSenderId: 'OSTRELLE_FIREBASE_MESSAGING_SENDER_ID',
  appId: 'OSTRELLE_FIREBASE_APP_ID',
};

interface LocalServiceSettings {
  projectId?: string;
  host?: string;
  ports?: { auth?: number; functions?: number; storage?: number; ai?: number; search?: number; remotesTls?: number };
  ai?: { signature?: string };
  microsoft?: { clientId?: string; tenantId?: string };
  integrations?: { webAppUrl?: string };
}

// The local service's own settings, so that a local build follows its project id and ports.
const LOCAL_SERVICE_SETTINGS = new URL('../../emulators/settings.json', import.meta.url);

function localServiceSettings(env: Env): LocalServiceSettings {
  const path = env.OSTRELLE_SETTINGS ?? LOCAL_SERVICE_SETTINGS;
  if (!existsSync(path)) return {};
  return JSON.parse(readFileSync(path, 'utf8')) as LocalServiceSettings;
}

function firebaseSettings(env: Env, production: boolean): RuntimeConfig['firebase'] {
  if (!production) {
    const projectId = localServiceSettings(env).projectId ?? LOCAL_FIREBASE.projectId;
    return {
      ...LOCAL_FIREBASE,
      projectId,
      authDomain: `${projectId}.firebaseapp.com`,
      storageBucket: `${projectId}.appspot.com`,
    };
  }
  const missing = Object.values(FIREBASE_ENV).filter((name) => !env[name]);
  if (missing.length > 0) {
    throw new Error(`A production build needs these settings: ${missing.join(', ')}`);
  }
  const out = {} as Record<string, string>;
  for (const [key, name] of Object.entries(FIREBASE_ENV)) out[key] = env[name] as string;
  return out as RuntimeConfig['firebase'];
}

// The Microsoft application and directory, and the sign-in and Graph addresses: the local service's
// stand-ins over TLS (the sign-in library takes only https authorities), else the real hosts.
function microsoftSettings(env: Env, production: boolean, local: LocalServiceSettings): RuntimeConfig['microsoft'] {
  const standIns = `https://${local.host ?? '127.0.0.1'}:${local.ports?.remotesTls ?? 9601}/microsoft`;
  return {
    clientId: env.OSTRELLE_MS_CLIENT_ID || (production ? '' : (local.microsoft?.clientId ?? '')),
    tenantId: env.OSTRELLE_MS_TENANT_ID || (production ? '' : (local.microsoft?.tenantId ?? '')),
    signInAddress:
      env.OSTRELLE_MS_SIGN_IN_ADDRESS || (production ? 'https://login.microsoftonline.com' : `${standIns}/login`),
    graphUrl: env.OSTRELLE_MS_GRAPH_URL || (production ? 'https://graph.microsoft.com' : `${standIns}/graph`),
  };
}

export interface BuildIdentity {
  id: string;
  timestamp: number;
}

export function buildIdentity(env: Env = process.env): BuildIdentity {
  return { id: env.OSTRELLE_BUILD_ID || randomUUID(), timestamp: Date.now() };
}

export function runtimeConfig(identity: BuildIdentity, env: Env = process.env): RuntimeConfig {
  const production = env.OSTRELLE_WEB_MODE === 'production';
  const local = production ? {} : localServiceSettings(env);
  const ports = local.ports ?? {};
  // A local build talks to the local service's AI and search servers unless told otherwise.
  const localHost = local.host ?? '127.0.0.1';
  return {
    useEmulator: !production,
    collectionName: 'widget',
    aiChatCollectionName: 'aiChat',
    // Locally the web app is the local service's own copy of this build, at the settings' address.
    appUrl: env.OSTRELLE_APP_URL || local.integrations?.webAppUrl || 'http://127.0.0.1:4173',
    i18n: {
      defaultLocale: 'en',
      locales: ['en'],
      strategy: 'prefix_except_default',
      routesNameSeparator: '___',
      lazy: true,
      detectBrowserLanguage: { useCookie: true, cookieKey: 'i18n_redirected', redirectOn: 'root' },
    },
    device: {
      defaultUserAgent:
        'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
      refreshOnResize: false,
    },
    analytics: {
      siteId: env.OSTRELLE_ANALYTICS_SITE_ID || '',
      scriptUrl: env.OSTRELLE_ANALYTICS_SCRIPT_URL || '',
      manual: false,
    },
    crashReporting: { dsn: env.OSTRELLE_CRASH_DSN || '' },
    ai: {
      target:
        env.OSTRELLE_AI_TARGET ||
        (production ? 'https://ai.ostrelle.app/anonymous-ai/complete' : `http://${localHost}:${ports.ai ?? 9400}`),
      signature: env.OSTRELLE_AI_SIGNATURE || (production ? '' : (local.ai?.signature ?? '')),
    },
    webReader: {
      reader: env.OSTRELLE_WEB_READER || (production ? '' : `http://${localHost}:${ports.ai ?? 9400}/reader`),
      searchEngine: env.OSTRELLE_WEB_SEARCH || (production ? '' : `http://${localHost}:${ports.ai ?? 9400}`),
    },
    search: {
      host: env.OSTRELLE_SEARCH_HOST || (production ? 'search.ostrelle.app' : localHost),
      port: Number(env.OSTRELLE_SEARCH_PORT || (production ? 443 : (ports.search ?? 8108))),
      protocol: env.OSTRELLE_SEARCH_PROTOCOL || (production ? 'https' : 'http'),
      conversationModelId: env.OSTRELLE_SEARCH_CONVERSATION_MODEL || '',
    },
    supportEmail: env.OSTRELLE_SUPPORT_EMAIL || 'support@ostrelle.app',
    // The service's own account, which no user picker offers.
    systemAccountEmail: env.OSTRELLE_SYSTEM_ACCOUNT_EMAIL || 'system@ostrelle.app',
    webDomain: env.OSTRELLE_WEB_DOMAIN || 'ostrelle.app',
    baseURL: '/',
    buildId: identity.id,
    firebase: firebaseSettings(env, production),
    microsoft: microsoftSettings(env, production, local),
    emulators: {
      functionsPort: ports.functions ?? 5005,
      storagePort: ports.storage ?? 9199,
      authUrl: `http://localhost:${ports.auth ?? 9099}`,
    },
  };
}

/** The origins the page may reach besides its own, which the program's page policy allows. */
export interface PageOrigins {
  connect: string[];
  script: string[];
}

function originOf(url: string): string | null {
  if (!url) return null;
  try {
    const { protocol, origin } = new URL(url);
    return protocol === 'http:' || protocol === 'https:' ? origin : null;
  } catch {
    return null;
  }
}

// The service addresses the client itself derives from this configuration: the gateway's
// emulator hosts in a local build, the hosted service's in a production one.
export function pageOrigins(config: RuntimeConfig): PageOrigins {
  const { emulators, firebase, search } = config;
  const service = config.useEmulator
    ? [emulators.authUrl, `http://localhost:${emulators.functionsPort}`, `http://localhost:${emulators.storagePort}`]
    : [
        'https://identitytoolkit.googleapis.com',
        'https://securetoken.googleapis.com',
        'https://firebasestorage.googleapis.com',
        ...['europe-west3', 'us-central1'].map(
          (region) => `https://${region}-${firebase.projectId}.cloudfunctions.net`,
        ),
      ];
  const analytics = originOf(config.analytics.siteId ? config.analytics.scriptUrl : '');
  const connect = [
    ...service,
    config.ai.target,
    config.webReader.reader,
    `${search.protocol}://${search.host}:${search.port}`,
    config.crashReporting.dsn,
    analytics ?? '',
  ]
    .map(originOf)
    .filter((origin): origin is string => origin !== null);
  return { connect: [...new Set(connect)], script: analytics ? [analytics] : [] };
}
