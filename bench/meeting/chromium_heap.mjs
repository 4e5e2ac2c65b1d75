// Chromium's half of the one-hour meeting: the same page, signed in against the local service, fed the
// files bench/meeting/meeting_chunks cut from the same fixture, at the same pace (one every 5 s of
// meeting at the given speed). Chromium has no desktop program, so a stand-in bridge hands the files
// over as "audio_chunk" events; uploads, transcription and the transcript are the page's own. The
// JavaScript heap is read through the DevTools protocol after a forced collection, at the start and
// at the end.
//   node bench/meeting/chromium_heap.mjs CHUNK_DIR SPEED   (exits 1 when a chunk is unaccounted for)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { accountWithOrganization, signIn } from '../../web/e2e/local-service.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';
import { STAND_IN, SUMMARY } from './stand-in.mjs';

const [chunkDir, speedText = '20'] = process.argv.slice(2);
const intervalMs = 5000 / Number(speedText);
const files = readdirSync(chunkDir)
  .filter((name) => name.endsWith('.ogg'))
  .sort();

const server = await serveDist(fileURLToPath(new URL('../../web/dist/', import.meta.url)));
const browser = await launchBrowser();
try {
  const user = await accountWithOrganization('bench-meeting-chromium');
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.addInitScript(STAND_IN);
  await signIn(page, server.origin, user);
  await page.goto(`${server.origin}/${user.organizationId}/app/note/new?type=note&action=voice`);
  await page.getByTestId('recording-dot').waitFor({ timeout: 60_000 });
  await page.waitForFunction(() => window.__meetingBench.listening() > 0, null, { timeout: 20_000 });
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return cdp.send('Runtime.getHeapUsage');
  };
  const start = await heap();
  const began = Date.now();
  let peakUsed = start.usedSize;
  for (let i = 0; i < files.length; i += 1) {
    const chunk = [...readFileSync(join(chunkDir, files[i]))];
    await page.evaluate((payload) => window.__meetingBench.deliver(payload), {
      chunk,
      source: 'system_audio',
      timestamp: Date.now(),
    });
    // Sampled without a collection, so the figure shows what the page holds while it works.
    if (i % 40 === 0) peakUsed = Math.max(peakUsed, (await cdp.send('Runtime.getHeapUsage')).usedSize);
    const due = began + (i + 1) * intervalMs;
    await new Promise((done) => setTimeout(done, Math.max(0, due - Date.now())));
  }
  const playedMs = Date.now() - began;
  const backlog = (await page.evaluate(SUMMARY)).pending;
  await page.waitForFunction(
    (count) => {
      const c = window.__OSTRELLE_RECORDER__?.chunks() ?? [];
      return c.length >= count && c.every((r) => r.outcome !== 'pending');
    },
    files.length,
    { timeout: 1_800_000, polling: 1000 },
  );
  const settledMs = Date.now() - began - playedMs;
  const end = await heap();
  const summary = await page.evaluate(SUMMARY);
  const mb = (bytes) => (bytes / 1024 / 1024).toFixed(1);
  const growth = end.usedSize - start.usedSize;
  console.log(`Chromium: fed ${files.length} chunks in ${(playedMs / 1000).toFixed(0)} s`);
  console.log(
    `on the page: ${summary.records} records, ${summary.transcribed} transcribed (${summary.items} transcript ` +
      `items), ${summary.failed} failed ${JSON.stringify(summary.failures)}, ${summary.pending} pending`,
  );
  console.log(`unaccounted chunks: ${files.length - summary.transcribed - summary.failed}`);
  console.log(
    `transcriber backlog when the meeting ended: ${backlog} chunks; all settled ${(settledMs / 1000).toFixed(0)} s after the end`,
  );
  console.log(
    `JavaScript heap (Runtime.getHeapUsage after HeapProfiler.collectGarbage): start ${mb(start.usedSize)} MB, ` +
      `end ${mb(end.usedSize)} MB, growth ${growth >= 0 ? '+' : ''}${mb(growth)} MB ` +
      `(target at most +20 MB: ${growth <= 20 * 1024 * 1024 ? 'met' : 'MISSED'}), peak uncollected ${mb(peakUsed)} MB`,
  );
  if (summary.records !== files.length || summary.transcribed + summary.failed !== files.length) {
    console.log('FAILED: some chunk is not accounted for');
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  await server.close();
}
