// @vitest-environment node
// A production build carries none of the local-only tools: the entry module loads web/local behind
// a build-time flag, and the bundler drops that import with everything it reaches.
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, describe, expect, it } from 'vitest';
import { PRODUCTION_FIREBASE } from './config-fixture';

const web = join(__dirname, '..');
const out = mkdtempSync(join(tmpdir(), 'ostrelle-production-'));

// Names only the local tools hold: their page globals, the local tasks page and its route.
const LOCAL_ONLY = [
  '__OSTRELLE_LOCAL__',
  '__OSTRELLE_ENTRIES__',
  '__OSTRELLE_RECORDER__',
  'local/tasks',
  'Tasks (local)',
  'deepLinksSettled',
];

function files(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

async function productionBuild(): Promise<string> {
  const dist = join(out, 'dist');
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    OSTRELLE_PAGE_ORIGINS_FILE: join(out, 'page-origins.json'),
    OSTRELLE_BUILD_ID: 'bundle-check',
    ...PRODUCTION_FIREBASE,
  };
  await promisify(execFile)('npx', ['vite', 'build', '--outDir', dist, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: web,
    env,
    maxBuffer: 16 * 1024 * 1024,
  });
  return files(dist)
    .filter((path) => /\.(js|html)$/.test(path))
    .map((path) => readFileSync(path, 'utf8'))
    .join('\n');
}

function namesIn(bundle: string): string[] {
  return LOCAL_ONLY.filter((name) => bundle.includes(name));
}

afterAll(() => rmSync(out, { recursive: true, force: true }));

describe('the production bundle', () => {
  // The tools' own sources are the control: each name is a literal there, and the bundler keeps
  // literals, so a bundle that held the tools would show it.
  it('holds none of the local-only tools', { timeout: 600_000 }, async () => {
    const sources = files(join(web, 'local'))
      .map((path) => readFileSync(path, 'utf8'))
      .join('\n');
    expect(namesIn(sources)).toEqual(LOCAL_ONLY);
    expect(namesIn(await productionBuild())).toEqual([]);
  });
});
