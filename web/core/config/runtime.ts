// The runtime configuration the built page publishes as a global before the entry module runs.

export interface RuntimeConfig {
  useEmulator: boolean;
  collectionName: string;
  aiChatCollectionName: string;
  appUrl: string;
  i18n: {
    defaultLocale: string;
    locales: string[];
    strategy: string;
    routesNameSeparator: string;
    lazy: boolean;
    detectBrowserLanguage: { useCookie: boolean; cookieKey: string; redirectOn: string };
  };
  device: { defaultUserAgent: string; refreshOnResize: boolean };
  analytics: { siteId: string; scriptUrl: string; manual: boolean };
  crashReporting: { dsn: string };
  ai: { target: string; signature: string };
  // The page-to-markdown reader the web-content tool fetches through, and the search engine it asks.
  webReader: { reader: string; searchEngine: string };
  // The search cluster the client's search queries go to; the conversation model is the service's.
  search: { host: string; port: number; protocol: string; conversationModelId: string };
  supportEmail: string;
  systemAccountEmail: string;
  webDomain: string;
  baseURL: string;
  buildId: string;
  firebase: {
    apiKey: string;
    authDomain: string;
    projectId: string;
    storageBucket: string;
    messagingSenderId: string;
    appId: string;
  };
  // The Microsoft application (client) and directory (tenant) ids, the sign-in address the authority
  // is made from, and the Graph API's base address. An empty client id leaves the integration off.
  microsoft: { clientId: string; tenantId: string; signInAddress: string; graphUrl: string };
  emulators: { functionsPort: number; storagePort: number; authUrl: string };
}

export const RUNTIME_CONFIG_GLOBAL = '__OSTRELLE_CONFIG__';

declare global {
  interface Window {
    __OSTRELLE_CONFIG__?: RuntimeConfig;
  }
}

export function useRuntimeConfig(): RuntimeConfig {
  const config = typeof window === 'undefined' ? undefined : window.__OSTRELLE_CONFIG__;
  if (!config) throw new Error('The page did not publish its runtime configuration');
  return config;
}
