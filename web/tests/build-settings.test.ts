import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildIdentity, pageOrigins, runtimeConfig } from '../build-tools/settings';
import { PRODUCTION_FIREBASE } from './config-fixture';

const identity = buildIdentity({ OSTRELLE_BUILD_ID: 'test-build' });

function settingsFile(contents: object): string {
  const path = join(mkdtempSync(join(tmpdir(), 'ostrelle-settings-')), 'settings.json');
  writeFileSync(path, JSON.stringify(contents));
  return path;
}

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

describe('the web app address of the build', () => {
  it("is the local service's web app in a local build, unless the build is given one", () => {
    const path = settingsFile({ integrations: { webAppUrl: 'http://127.0.0.1:14173' } });
    // (environment, the address the build hands out)
    const cases: [Record<string, string>, string][] = [
      [{ OSTRELLE_SETTINGS: path }, 'http://127.0.0.1:14173'],
      [{ OSTRELLE_SETTINGS: path, OSTRELLE_APP_URL: 'https://app.example.test' }, 'https://app.example.test'],
      [
        { ...PRODUCTION_FIREBASE, OSTRELLE_SETTINGS: path, OSTRELLE_APP_URL: 'https://app.example.test' },
        'https://app.example.test',
      ],
    ];
    for (const [env, appUrl] of cases) expect(runtimeConfig(identity, env).appUrl).toBe(appUrl);
  });
});

describe('origins the page policy allows', () => {
  it('are the local service the local build talks to', () => {
    const path = settingsFile({
      projectId: 'demo-x',
      host: '127.0.0.1',
      ports: { auth: 1, functions: 2, storage: 3, ai: 4, search: 5 },
    });
    expect(pageOrigins(runtimeConfig(identity, { OSTRELLE_SETTINGS: path }))).toEqual({
      connect: [
        'http://localhost:1',
        'http://localhost:2',
        'http://localhost:3',
        'http://127.0.0.1:4',
        'http://127.0.0.1:5',
      ],
      script: [],
    });
  });

  it('are the hosted service in a production build, with the analytics and crash hosts when set', () => {
    const origins = pageOrigins(
      runtimeConfig(identity, {
        ...PRODUCTION_FIREBASE,
        OSTRELLE_ANALYTICS_SITE_ID: 'ABCDEFGH',
        OSTRELLE_ANALYTICS_SCRIPT_URL: 'https://stats.example/script.js',
        OSTRELLE_CRASH_DSN: 'https://key@crash.example/42',
      }),
    );
    expect(origins.connect).toEqual([
      'https://identitytoolkit.googleapis.com',
      'https://securetoken.googleapis.com',
      'https://firebasestorage.googleapis.com',
      'https://europe-west3-p.cloudfunctions.net',
      'https://us-central1-p.cloudfunctions.net',
      'https://ai.ostrelle.app',
      'https://search.ostrelle.app',
      'https://crash.example',
      'https://stats.example',
    ]);
    expect(origins.script).toEqual(['https://stats.example']);
  });

  it('leave out what is not an http or https address', () => {
    const origins = pageOrigins(
      runtimeConfig(identity, {
        ...PRODUCTION_FIREBASE,
        OSTRELLE_AI_TARGET: 'javascript:alert(1)',
        OSTRELLE_CRASH_DSN: 'not a url',
      }),
    );
    expect(origins.connect.some((origin) => !/^https:\/\/[a-z0-9.-]+(:\d+)?$/.test(origin))).toBe(false);
    expect(origins.connect).not.toContain('null');
  });
});
