// The client's floors and boundaries. The folders stand in a declared order, from the frame
// (`app/`) down to the core (`core/`); a file may import anything below its own folder, nothing
// above it nor beside it. The few pieces a lower floor takes from a higher one are declared in the
// core's one table of features, the only thing filled at run time. Within the core, only the
// gateway talks to the service's libraries, and only the desktop folder touches the shell's
// bridge object.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(__dirname, '..');
// The order, top first. Folders of one row stand side by side and do not import each other.
// `local/` is local-only test code that a local build loads behind a build-time flag; like the
// frame it sits above the subsystems.
const ORDER: string[][] = [
  ['app'],
  ['local'],
  ['organization'],
  ['entries'],
  ['ai'],
  ['tasks', 'recorder'],
  ['integrations'],
  ['editor'],
  ['core'],
];
const FOLDERS = ORDER.flat();
const rank = (folder: string): number => ORDER.findIndex((row) => row.includes(folder));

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

/** True when the import points to the file's own folder or to one below it in the order. */
function followsOrder({ file, target }: Import): boolean {
  const from = folderOf(file);
  const to = folderOf(target);
  if (from === to || rank(to) < 0) return true;
  return rank(to) > rank(from);
}

function breaksOfTable(): Import[] {
  return files.flatMap(importsOf).filter((found) => !followsOrder(found));
}

describe('floors', () => {
  it('every folder of the client has a place in the order, and only one', () => {
    const folders = new Set(files.map((file) => folderOf(file.path)));
    expect([...folders].filter((folder) => rank(folder) < 0)).toEqual([]);
    expect(new Set(FOLDERS).size).toBe(FOLDERS.length);
    const sourceFolders = readdirSync(root).filter(
      (name) => statSync(join(root, name)).isDirectory() && sources(join(root, name)).length > 0,
    );
    const outsideOrder = ['build-tools', 'e2e', 'node_modules', 'tests', 'dist', 'public'];
    expect(sourceFolders.filter((name) => !outsideOrder.includes(name) && rank(name) < 0)).toEqual([]);
  });

  it.each([
    ['entries/a.ts', 'tasks/b', true],
    ['entries/a.ts', 'editor/b', true],
    ['tasks/a.ts', 'entries/b', false],
    ['tasks/a.ts', 'recorder/b', false],
    ['recorder/a.ts', 'tasks/b', false],
    ['core/a.ts', 'editor/b', false],
    ['editor/a.ts', 'core/b', true],
    ['organization/a.ts', 'app/b', false],
    ['ai/a.ts', 'ai/b', true],
    ['core/a.ts', 'public/logo.svg', true],
  ])('%s importing %s follows the order: %s', (file, target, follows) => {
    expect(followsOrder({ file, line: 1, target })).toBe(follows);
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

  it('no import goes upward or between two folders of one row, beyond the known exceptions', () => {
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

// What fills something at run time: a slot, an offer, a registration or a component handed in.
// Only the core's table of features (`provideFeatures`) may be filled across floors, and nothing
// else in the core is filled at all; a folder may still hand its own modals to its own composables.
const FILLER =
  /\bexport\s+(?:async\s+)?function\s+((?:offer|fill|provide|register)[A-Z]\w*|set\w*(?:Component|Modals?))\b/g;

function fillersFilledFromOutside(): string[] {
  return files.flatMap((file) =>
    [...file.text.matchAll(FILLER)].flatMap((match) => {
      const name = match[1] ?? '';
      const callers = files.filter((other) => other.path !== file.path && new RegExp(`\\b${name}\\(`).test(other.text));
      const fromOutside = callers.some((other) => folderOf(other.path) !== folderOf(file.path));
      return folderOf(file.path) === 'core' || fromOutside ? [`${file.path}: ${name}`] : [];
    }),
  );
}

describe('run-time registry', () => {
  it('the one table of features is the only thing filled at run time across floors', () => {
    expect(fillersFilledFromOutside()).toEqual(['core/features.ts: provideFeatures']);
  });

  it('only the start-up provides the features', () => {
    const providers = files
      .filter((file) => file.path !== 'core/features.ts' && /\bprovideFeatures\(/.test(file.text))
      .map((file) => file.path);
    expect(providers).toEqual(['app/startup/features.ts']);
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
