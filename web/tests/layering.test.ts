// The client's floors and boundaries. The frame (`app/`) composes the subsystems' pages, the
// subsystems use the core (`core/`), and no import goes upward or sideways between two subsystems.
// Within the core, only the gateway talks to the service's libraries, and only the desktop folder
// touches the shell's bridge object.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(__dirname, '..');
const FOLDERS = ['app', 'core', 'entries', 'recorder', 'ai', 'tasks', 'integrations', 'local'];

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|vue)$/.test(name) ? [path] : [];
  });
}

const files = FOLDERS.flatMap((folder) => sources(join(root, folder))).map((path) => ({
  path: relative(root, path),
  text: readFileSync(path, 'utf8'),
}));

// For every folder, the folders its files may import (its own always). `local/` is local-only test
// code that a local build loads behind a build-time flag; like the frame it sits above the subsystems.
const SUBSYSTEM_FOLDERS = ['entries', 'recorder', 'ai', 'tasks', 'integrations'];
const ALLOWED_IMPORTS: Record<string, string[]> = {
  app: ['core', ...SUBSYSTEM_FOLDERS, 'local'],
  local: ['core', ...SUBSYSTEM_FOLDERS],
  entries: ['core'],
  recorder: ['core'],
  ai: ['core'],
  tasks: ['core'],
  integrations: ['core'],
  core: [],
};

// Known breaks of the table, each `file -> target folder/file`, still to be taken apart. The test
// checks that this list is exact: a new break fails, and so does a listed one that went away, so
// that the list only shrinks.
const KNOWN_EXCEPTIONS: string[] = [];

interface Import {
  file: string;
  line: number;
  target: string;
}

// Every relative import of a file, static (`import`, `export ... from`) and dynamic (`import()`),
// resolved to a path under the web folder. Comments are blanked first, keeping their line breaks.
function importsOf(file: { path: string; text: string }): Import[] {
  const code = file.text
    .replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, ' '))
    .replace(/(^|\s)\/\/.*$/gm, '$1');
  const pattern =
    /\b(?:import|export)\s+(?:type\s+)?[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)|\bimport\s+['"]([^'"]+)['"]/g;
  const found: Import[] = [];
  for (const match of code.matchAll(pattern)) {
    const specifier = match[1] ?? match[2] ?? match[3] ?? '';
    if (!specifier.startsWith('.')) continue;
    const target = relative(root, resolve(root, dirname(file.path), specifier.split('?')[0] ?? ''));
    const line = code.slice(0, match.index).split('\n').length;
    found.push({ file: file.path, line, target });
  }
  return found;
}

const folderOf = (path: string): string => path.split('/')[0] ?? '';

function breaksOfTable(): Import[] {
  return files.flatMap(importsOf).filter(({ file, target }) => {
    const from = folderOf(file);
    const to = folderOf(target);
    if (from === to || !(to in ALLOWED_IMPORTS)) return false;
    return !(ALLOWED_IMPORTS[from] ?? []).includes(to);
  });
}

describe('floors', () => {
  it('every folder of the client has a row in the table', () => {
    const folders = new Set(files.map((file) => folderOf(file.path)));
    expect([...folders].filter((folder) => !(folder in ALLOWED_IMPORTS))).toEqual([]);
    expect(Object.keys(ALLOWED_IMPORTS).sort()).toEqual([...FOLDERS].sort());
  });

  it('finds static and dynamic imports with their lines', () => {
    const imports = importsOf({
      path: 'entries/x.ts',
      text: "import a from '../tasks/a';\n// import b from '../ai/b';\nconst c = () => import('../ai/c.vue');\nexport { d } from './d';\n",
    });
    expect(imports).toEqual([
      { file: 'entries/x.ts', line: 1, target: 'tasks/a' },
      { file: 'entries/x.ts', line: 3, target: 'ai/c.vue' },
      { file: 'entries/x.ts', line: 4, target: 'entries/d' },
    ]);
  });

  it('no import goes upward or between two subsystems, beyond the known exceptions', () => {
    const breaks = breaksOfTable();
    const unknown = breaks
      .filter(({ file, target }) => !KNOWN_EXCEPTIONS.includes(`${file} -> ${target}`))
      .map(({ file, line, target }) => `${file}:${line} imports ${target}`);
    expect(unknown).toEqual([]);
  });

  it('the known exceptions are exact: each still occurs', () => {
    const occurring = new Set(breaksOfTable().map(({ file, target }) => `${file} -> ${target}`));
    expect(KNOWN_EXCEPTIONS.filter((exception) => !occurring.has(exception))).toEqual([]);
  });
});

describe('layers', () => {
  it('only core/gateway imports the service libraries', () => {
    const outside = files.filter(
      (file) => !file.path.startsWith('core/gateway/') && /from ['"]firebase\//.test(file.text),
    );
    expect(outside.map((file) => file.path)).toEqual([]);
  });

  // The AI endpoints too go through the gateway; the page's own build manifest is no service call.
  it('only core/gateway sends HTTP requests or reads the AI address and access value', () => {
    const outside = files.filter(
      (file) =>
        !file.path.startsWith('core/gateway/') &&
        file.path !== 'app/startup/build-manifest.ts' &&
        (/\bfetch\(/.test(file.text) || /getAppConfig\(['"]ai\.(target|signature)/.test(file.text)),
    );
    expect(outside.map((file) => file.path)).toEqual([]);
  });

  it('only core/desktop touches the shell bridge object', () => {
    const outside = files.filter(
      (file) => !file.path.startsWith('core/desktop/') && file.text.includes('__OSTRELLE_BRIDGE__'),
    );
    expect(outside.map((file) => file.path)).toEqual([]);
  });
});
