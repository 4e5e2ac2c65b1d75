// Web client benchmark: the compressed size of the first route's JavaScript and CSS, and the
// time from the page's start to the store being initialised, each beside a peer measured in
// the same run (the size target; the page's own load event).
//   node bench/web/first-route.mjs   (needs web/dist and the running local service)
import { readFile } from 'node:fs/promises';
import { cpus, loadavg } from 'node:os';
import { gzipSync, brotliCompressSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { accountWithOrganization } from '../../web/e2e/local-service.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';
import { storeReadyTimes } from './store-ready.mjs';

const dist = fileURLToPath(new URL('../../web/dist/', import.meta.url));
const JS_TARGET_BYTES = 300 * 1024;
const STORE_TARGET_MS = 1000;
const RUNS = Number(process.env.OSTRELLE_BENCH_RUNS ?? 7);

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

async function firstRouteFiles(page, origin) {
  const loaded = [];
  page.on('response', (response) => {
    const url = new URL(response.url());
    if (url.origin === origin && /\.(js|css)$/.test(url.pathname)) loaded.push(url.pathname);
  });
  await page.goto(`${origin}/`);
  await page.getByTestId('auth-page').waitFor({ timeout: 20_000 });
  return [...new Set(loaded)];
}

async function sizes(files) {
  const total = { js: { raw: 0, gzip: 0, brotli: 0 }, css: { raw: 0, gzip: 0, brotli: 0 } };
  for (const file of files) {
    const body = await readFile(join(dist, file));
    const bucket = file.endsWith('.js') ? total.js : total.css;
    bucket.raw += body.length;
    bucket.gzip += gzipSync(body, { level: 9 }).length;
    bucket.brotli += brotliCompressSync(body).length;
  }
  return total;
}

const server = await serveDist(dist);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const files = await firstRouteFiles(page, server.origin);
  await page.close();
  const total = await sizes(files);
  console.log(`first route: ${files.length} files`);
  console.log(`  JavaScript ${kb(total.js.raw)} raw, ${kb(total.js.gzip)} gzip, ${kb(total.js.brotli)} brotli` +
    ` (${(total.js.brotli / JS_TARGET_BYTES).toFixed(2)} of the 300 KB target)`);
  console.log(`  CSS        ${kb(total.css.raw)} raw, ${kb(total.css.gzip)} gzip, ${kb(total.css.brotli)} brotli`);
  const chromium = await storeReadyTimes(browser.context, server.origin, await accountWithOrganization('bench'), RUNS);
  console.log(`Chromium, median of ${RUNS} reloads with a stored sign-in:`);
  console.log(`  store ready ${chromium.ready.toFixed(0)} ms after page start` +
    ` (${(chromium.ready / STORE_TARGET_MS).toFixed(2)} of the 1 s target; ${(chromium.ready / chromium.load).toFixed(2)}x the load event at ${chromium.load.toFixed(0)} ms)`);
  console.log(`load average ${loadavg().map((value) => value.toFixed(1)).join(', ')} (${cpus().length} cores)`);
  if (total.js.brotli > JS_TARGET_BYTES || chromium.ready > STORE_TARGET_MS) process.exitCode = 1;
} finally {
  await browser.close();
  await server.close();
}
