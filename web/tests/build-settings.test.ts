import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildIdentity, runtimeConfig } from '../build-tools/settings';

const identity = buildIdentity({ OSTRELLE_BUILD_ID: 'test-build' });

function settingsFile(contents: object): string {
  const path = join(mkdtempSync(join(tmpdir(), 'ostrelle-settings-')), 'settings.json');
  writeFileSync(path, JSON.stringify(contents));
  return path;
}

const PRODUCTION_FIREBASE = {
  OSTRELLE_WEB_MODE: 'production',
  OSTRELLE_FIREBASE_API_KEY: 'k',
  OSTRELLE_FIREBASE_AUTH_DOMAIN: 'd',
  OSTRELLE_FIREBASE_PROJECT_ID: 'p',
  OSTRELLE_FIREBASE_STORAGE_BUCKET: 'b',
  OSTRELLE_FIREBASE_MESSAGING_SENDER_ID: 'm',
  OSTRELLE_FIREBASE_APP_ID: 'a',
};

describe('build settings of the AI and search services', () => {
  it('points a local build at the local service it was built against', () => {
    const path = settingsFile({
      projectId: 'demo-x',
      host: '127.0.0.1',
      ports: { auth: 1, functions: 2, storage: 3, ai: 4400, search: 5500 },
      ai: { signature: 'local-sig' },
    });
    const config = runtimeConfig(identity, { OSTRELLE_SETTINGS: path });
    expect(config.ai).toEqual({ target: 'http://127.0.0.1:4400', signature: 'local-sig' });
    expect(config.search).toEqual({ host: '127.0.0.1', port: 5500, protocol: 'http', conversationModelId: '' });
  });

  it('keeps the hosted defaults in a production build and lets settings replace them', () => {
    const hosted = runtimeConfig(identity, PRODUCTION_FIREBASE);
    expect(hosted.ai.target).toBe('https://ai.ostrelle.app/anonymous-ai/complete');
    expect(hosted.ai.signature).toBe('');
    expect(hosted.search).toMatchObject({ port: 443, protocol: 'https' });
    const chosen = runtimeConfig(identity, {
      ...PRODUCTION_FIREBASE,
      OSTRELLE_SEARCH_HOST: 'search.example',
      OSTRELLE_SEARCH_PORT: '8443',
      OSTRELLE_SEARCH_CONVERSATION_MODEL: '0123',
    });
    expect(chosen.search).toEqual({
      host: 'search.example',
      port: 8443,
      protocol: 'https',
      conversationModelId: '0123',
    });
  });
});
