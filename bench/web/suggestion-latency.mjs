// Editor suggestion latency: from the last key press to the grey hint on screen, in Chromium against
// the local service, beside the debounce it includes (500 ms). Target: at most 150 ms beyond it.
//   node bench/web/suggestion-latency.mjs   (needs web/dist and the running local service)
import { cpus, loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { accountWithOrganization } from '../../web/e2e/local-service.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';

const dist = fileURLToPath(new URL('../../web/dist/', import.meta.url));
const DEBOUNCE_MS = 500;
const TARGET_BEYOND_MS = 150;
const RUNS = Number(process.env.OSTRELLE_BENCH_RUNS ?? 21);
const WAIT = { timeout: 20_000 };

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const p95 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(values.length * 0.95) - 1)];

const server = await serveDist(dist);
const browser = await launchBrowser();
try {
  const account = await accountWithOrganization('suggest');
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.__OSTRELLE_LOCAL__ !== undefined, null, WAIT);
  await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), account);
  await page.goto(`${server.origin}/${account.organizationId}/app/note/new?type=note`);
  const editor = page.locator('.note-editor').first();
  await editor.waitFor(WAIT);
  // The page notes the last key press and the moment the hint is drawn.
  await page.evaluate(() => {
    const marks = { key: 0, shown: 0 };
    window.__suggestionMarks = marks;
    document.addEventListener('keydown', () => (marks.key = performance.now()), true);
    new MutationObserver(() => {
      if (!marks.shown && document.querySelector('[data-testid="ai-suggestion"]')) marks.shown = performance.now();
    }).observe(document.body, { childList: true, subtree: true });
  });
  await editor.click();
  await page.keyboard.type('Notes from the planning session');
  const latencies = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.evaluate(() => (window.__suggestionMarks.shown = 0));
    await page.keyboard.type(` and point ${run}`);
    await page.waitForFunction(() => window.__suggestionMarks.shown > 0, null, WAIT);
    latencies.push(await page.evaluate(() => window.__suggestionMarks.shown - window.__suggestionMarks.key));
    // An arrow key dismisses the hint without the lock that follows an acceptance.
    await page.keyboard.press('ArrowRight');
    await page.locator('[data-testid="ai-suggestion"]').waitFor({ state: 'detached', ...WAIT });
  }
  const beyond = latencies.map((ms) => ms - DEBOUNCE_MS);
  console.log(`editor suggestion, ${RUNS} pauses, last key press to hint on screen (debounce ${DEBOUNCE_MS} ms):`);
  console.log(`  median ${median(latencies).toFixed(0)} ms (${median(beyond).toFixed(0)} ms beyond the debounce)`);
  console.log(`  p95    ${p95(latencies).toFixed(0)} ms (${p95(beyond).toFixed(0)} ms beyond the debounce)`);
  console.log(
    `  target: at most ${TARGET_BEYOND_MS} ms beyond; median is ${(median(beyond) / TARGET_BEYOND_MS).toFixed(2)} of it`,
  );
  console.log(`load average ${loadavg().map((value) => value.toFixed(1)).join(', ')} (${cpus().length} cores)`);
  if (median(beyond) > TARGET_BEYOND_MS) process.exitCode = 1;
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
