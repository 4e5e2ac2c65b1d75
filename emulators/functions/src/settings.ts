// Local-only settings shared with the Storage/AI/search server: one committed file, read once per worker.
import * as fs from "node:fs";
import * as path from "node:path";

export interface ServiceSettings {
  projectId: string;
  region: string;
  surveysRegion: string;
  host: string;
  ports: { auth: number; functions: number; storage: number; ai: number; search: number; remotes: number };
  ai: { signature: string };
  search: { parentKey: string; adminKey: string; keyLifetimeSeconds: number };
  invitations: { lifetimeSeconds: number };
  seed: { email: string; password: string; displayName: string; organizationName: string };
  slack: { authorizeUrl: string; apiBase: string; clientId: string; clientSecret: string; scopes: string };
  jira: {
    authorizeUrl: string;
    tokenUrl: string;
    apiBase: string;
    clientId: string;
    clientSecret: string;
    scopes: string;
  };
  integrations: { webAppUrl: string; returnOrigins: string[]; tokenKey: string; stateLifetimeSeconds: number };
}

// lib/ and src/ both sit one level below functions/, which sits beside settings.json.
export const EMULATORS_DIR = path.resolve(__dirname, "..", "..");

function load(): ServiceSettings {
  const file = process.env.OSTRELLE_SETTINGS ?? path.join(EMULATORS_DIR, "settings.json");
  return JSON.parse(fs.readFileSync(file, "utf8")) as ServiceSettings;
}

export const settings: ServiceSettings = load();

// A remote address of the settings; "{remotes}" stands for the local stand-ins' base, so that the
// test settings' moved ports reach them. Production settings name the real hosts.
export function remoteAddress(address: string): string {
  return address.replace("{remotes}", `http://${settings.host}:${settings.ports.remotes}`);
}

// The data directory lives outside tracked files; tests point it at a temporary folder.
export function dataDirectory(): string {
  return process.env.OSTRELLE_DATA_DIR ?? path.join(EMULATORS_DIR, "..", ".data", "service");
}
