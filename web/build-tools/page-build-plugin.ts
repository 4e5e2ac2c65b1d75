// Build step of the built page: inlines the colour-mode boot script and the runtime
// configuration, writes the build manifests and a copy of the page for every route page.
// Beside the output (not in it: all of dist goes into the program) it writes the origins the
// pages reach, from which the program's build makes its page policy.
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import type { Plugin } from 'vite';
import { colorModeBootScript } from '../core/ui/color-mode-boot';
import { RUNTIME_CONFIG_GLOBAL, type RuntimeConfig } from '../core/config/runtime';
import { pageOrigins, type BuildIdentity } from './settings';

export const ROUTE_PAGES = [
  '200.html',
  '404.html',
  'app/my-day/index.html',
  'app/timeline/index.html',
  'auth/index.html',
  'invitation/index.html',
  'jira/oauth/callback/index.html',
  'ms-redirect/index.html',
  'organizations/index.html',
];

// JSON inside a script element must not be able to close it.
/** Relative to the web client's root; the program's build reads it from there. */
export const PAGE_ORIGINS_FILE = 'build-meta/page-origins.json';

export function inlineJson(value: unknown): string {
  return JSON.stringify(value)
    .replace(/</g, '\\u003c')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

export function pageBuildPlugin(config: RuntimeConfig, identity: BuildIdentity): Plugin {
  let outDir = 'dist';
  let root = '.';
  return {
    name: 'ostrelle-page-build',
    configResolved(resolved) {
      outDir = resolved.build.outDir;
      root = resolved.root;
    },
    transformIndexHtml(html) {
      return html
        .replace('<!--color-mode-boot-->', `<script>${colorModeBootScript()}</script>`)
        .replace('<!--runtime-config-->', `<script>window.${RUNTIME_CONFIG_GLOBAL} = ${inlineJson(config)};</script>`);
    },
    generateBundle() {
      const manifest = { id: identity.id, timestamp: identity.timestamp };
      this.emitFile({ type: 'asset', fileName: 'assets/builds/latest.json', source: JSON.stringify(manifest) });
      this.emitFile({
        type: 'asset',
        fileName: `assets/builds/meta/${identity.id}.json`,
        source: JSON.stringify({ ...manifest, matcher: { static: {}, wildcard: {}, dynamic: {} }, prerendered: [] }),
      });
    },
    async closeBundle() {
      // A check's own build writes its origins elsewhere, leaving the program's file alone.
      const meta = resolve(root, process.env.OSTRELLE_PAGE_ORIGINS_FILE || PAGE_ORIGINS_FILE);
      await mkdir(dirname(meta), { recursive: true });
      await writeFile(meta, `${JSON.stringify(pageOrigins(config), null, 2)}\n`);
      const start = await readFile(join(resolve(root, outDir), 'index.html'));
      for (const route of ROUTE_PAGES) {
        const target = join(resolve(root, outDir), route);
        await mkdir(dirname(target), { recursive: true });
        await writeFile(target, start);
      }
    },
  };
}
