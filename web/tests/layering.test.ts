// The client's two boundaries: only the gateway talks to the service's libraries, and only the
// desktop folder touches the shell's bridge object.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(__dirname, '..');
const SUBSYSTEMS = ['app', 'shell', 'entries', 'recorder', 'ai', 'tasks', 'integrations', 'local'];

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|vue)$/.test(name) ? [path] : [];
  });
}

const files = SUBSYSTEMS.flatMap((folder) => sources(join(root, folder))).map((path) => ({
  path: relative(root, path),
  text: readFileSync(path, 'utf8'),
}));

describe('layers', () => {
  it('only shell/gateway imports the service libraries', () => {
    const outside = files.filter(
      (file) => !file.path.startsWith('shell/gateway/') && /from ['"]firebase\//.test(file.text),
    );
    expect(outside.map((file) => file.path)).toEqual([]);
  });

  // The AI endpoints too go through the gateway; the page's own build manifest is no service call.
  it('only shell/gateway sends HTTP requests or reads the AI address and access value', () => {
    const outside = files.filter(
      (file) =>
        !file.path.startsWith('shell/gateway/') &&
        file.path !== 'app/startup/build-manifest.ts' &&
        (/\bfetch\(/.test(file.text) || /getAppConfig\(['"]ai\.(target|signature)/.test(file.text)),
    );
    expect(outside.map((file) => file.path)).toEqual([]);
  });

  it('only shell/desktop touches the shell bridge object', () => {
    const outside = files.filter(
      (file) => !file.path.startsWith('shell/desktop/') && file.text.includes('__OSTRELLE_BRIDGE__'),
    );
    expect(outside.map((file) => file.path)).toEqual([]);
  });
});
