// N simultaneous real-time meetings against the local service and its transcriber pool. Each meeting
// is a page of its own in Chromium, signed in, recording, fed the chunks bench/meeting/meeting_chunks cut
// from the fixture at real time (one every 5 s) through the stand-in bridge; the meetings' chunks are
// spread over the 5 s, as separate meetings' would be. Uploads, transcription and transcript are the
// page's own. For each N of the steps, chunk to bubble is emission to drawn item; a chunk that failed
// for good is lost and counts as never drawn. Prints per N the chunks lost, the tries the service could
// not take, p95 and median, and how long after the meeting's end every chunk was a transcript item;
// then the largest N whose p95 stays under 2 s (each smaller step too), with the cores and the load.
//   node bench/meeting/meetings.mjs CHUNK_DIR STEPS [LEAST_N]   (STEPS: "1 2 4 8 16 24")
// Exits 1 on a lost chunk at any N, or when the largest N under 2 s is below LEAST_N (10).
import { readdirSync, readFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { accountWithOrganization, signIn } from '../../web/e2e/local-service.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';
import { STAND_IN } from './stand-in.mjs';

const TARGET_P95_MS = 2000;
const CHUNK_INTERVAL_MS = 5000;
const [chunkDir, stepsText = '1 2 4 8 16 24', leastText = '10'] = process.argv.slice(2);
const LEAST_N = Number(leastText);
const steps = stepsText.split(/\s+/).filter(Boolean).map(Number);
const chunks = readdirSync(chunkDir)
  .filter((name) => name.endsWith('.ogg'))
  .sort()
  .map((name) => [...readFileSync(join(chunkDir, name))]);

const load = () =>
  loadavg()
    .map((value) => value.toFixed(1))
    .join(', ');

function quantile(values, q) {
  const ordered = [...values].sort((a, b) => a - b);
  return ordered[Math.min(ordered.length - 1, Math.round(q * (ordered.length - 1)))];
}

async function openMeeting(browser, origin, user) {
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.addInitScript(STAND_IN);
  await page.goto(`${origin}/${user.organizationId}/app/note/new?type=note&action=voice`);
  await page.getByTestId('recording-dot').waitFor({ timeout: 60_000 });
  await page.waitForFunction(() => window.__meetingBench.listening() > 0, null, { timeout: 20_000 });
  return page;
}

const recordCount = (page) => page.evaluate(() => window.__OSTRELLE_RECORDER__?.chunks().length ?? 0);

// Plays every chunk into each page at real time, meeting m offset by m/N of an interval; then waits
// until each page has settled its chunks and returns every chunk's time to its bubble.
async function playMeetings(pages) {
  const before = await Promise.all(pages.map(recordCount));
  const began = Date.now() + 500;
  const deliveries = [];
  for (let i = 0; i < chunks.length; i += 1) {
    for (let m = 0; m < pages.length; m += 1) {
      const due = began + i * CHUNK_INTERVAL_MS + (m * CHUNK_INTERVAL_MS) / pages.length;
      await new Promise((done) => setTimeout(done, Math.max(0, due - Date.now())));
      deliveries.push(
        pages[m].evaluate((payload) => window.__meetingBench.deliver(payload), {
          chunk: chunks[i],
          source: 'system_audio',
          timestamp: Date.now(),
        }),
      );
    }
  }
  await Promise.all(deliveries);
  const endedAt = Date.now();
  const times = [];
  const failures = {};
  let retries = 0;
  let settledAt = endedAt;
  for (let m = 0; m < pages.length; m += 1) {
    const records = await pages[m].waitForFunction(
      ({ from, count }) => {
        const c = (window.__OSTRELLE_RECORDER__?.chunks() ?? []).slice(from);
        return c.length >= count && c.every((r) => r.outcome !== 'pending') && c;
      },
      { from: before[m], count: chunks.length },
      // A busy transcriber's backlog is still being worked through after the meeting's end.
      { timeout: 1_800_000, polling: 500 },
    );
    for (const r of await records.jsonValue()) {
      retries += r.retries ?? 0;
      if (r.outcome === 'transcribed') {
        times.push((r.shownAt ?? r.repliedAt) - r.emittedAt);
        settledAt = Math.max(settledAt, r.shownAt ?? r.repliedAt);
      } else {
        times.push(Infinity);
        failures[r.failure] = (failures[r.failure] ?? 0) + 1;
      }
    }
  }
  return { times, failures, retries, settledAfterMs: settledAt - endedAt };
}

const server = await serveDist(fileURLToPath(new URL('../../web/dist/', import.meta.url)));
const browser = await launchBrowser();
let largest = 0;
let lostAny = 0;
try {
  // One account for every meeting: the pages share the browser's sign-in.
  const user = await accountWithOrganization('bench-meetings');
  const first = await browser.context.newPage();
  await signIn(first, server.origin, user);
  await first.close();
  const pages = [];
  console.log(
    `meetings: ${chunks.length} chunks each (${(chunks.length * CHUNK_INTERVAL_MS) / 1000} s of meeting at ` +
      `real time); ${availableParallelism()} cores; target chunk-to-bubble p95 under ${TARGET_P95_MS} ms ` +
      `up to N=${LEAST_N} at least, and no chunk lost at any N`,
  );
  let metSoFar = true;
  for (const count of steps) {
    while (pages.length < count) pages.push(await openMeeting(browser, server.origin, user));
    const loadBefore = load();
    const { times, failures, retries, settledAfterMs } = await playMeetings(pages.slice(0, count));
    const drawn = times.filter(Number.isFinite).length;
    const lost = times.length - drawn;
    lostAny += lost;
    const tail = quantile(times, 0.95);
    const median = quantile(times, 0.5);
    const met = tail < TARGET_P95_MS;
    console.log(
      `N=${count}: ${times.length} chunks, ${drawn} drawn, ${lost} lost ${JSON.stringify(failures)}, ` +
        `${retries} tries the service could not take; ` +
        `p95 ${Number.isFinite(tail) ? `${tail.toFixed(0)} ms` : 'a lost chunk'} ` +
        `(${met ? 'met' : 'MISSED'}), median ${Number.isFinite(median) ? `${median.toFixed(0)} ms` : 'a lost chunk'}; ` +
        `every chunk a transcript item ${(settledAfterMs / 1000).toFixed(1)} s after the meeting ended; ` +
        `load average ${loadBefore} before, ${load()} after`,
    );
    metSoFar = metSoFar && met;
    if (metSoFar) largest = count;
  }
  const bound = largest === steps[steps.length - 1] ? ' (the last step: more may fit)' : '';
  console.log(
    `largest N with chunk-to-bubble p95 under ${TARGET_P95_MS} ms: ${largest}${bound} of the steps ` +
      `${steps.join(', ')} on ${availableParallelism()} cores (load average ${load()})`,
  );
  if (lostAny > 0) {
    console.log(`FAILED: ${lostAny} chunks lost`);
    process.exitCode = 1;
  }
  if (largest < LEAST_N) {
    console.log(`FAILED: p95 under ${TARGET_P95_MS} ms only up to N=${largest}, below ${LEAST_N}`);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  await server.close();
}
