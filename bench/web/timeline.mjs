// Timeline benchmark: My Day and the Notes timeline of an organization with 2,000 entries beside the
// same pages with 20. Measures the time from the store being ready to the first rows painted (median
// of reloads) and the frame times while scrolling to the end of the list.
//   node bench/web/timeline.mjs   (needs web/dist and the running local service)
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { accountWithOrganization, callable } from '../../web/e2e/local-service.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';
import { median } from './store-ready.mjs';

const dist = fileURLToPath(new URL('../../web/dist/', import.meta.url));
const RUNS = Number(process.env.OSTRELLE_BENCH_RUNS ?? 5);
const LARGE = Number(process.env.OSTRELLE_BENCH_ENTRIES ?? 2000);
const SMALL = 20;
const PER_DAY = 20;
const FIRST_ROWS_RATIO_TARGET = 1.5;
const FRAME_P95_TARGET_MS = 20;
const WAIT = { timeout: 60_000 };
const DAY_MS = 86_400_000;

const percentile = (values, share) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];

function paragraph(text) {
  return { type: 'paragraph', content: [{ type: 'text', text }] };
}

// Daily updates, PER_DAY a day going back from today, each a few paragraphs long, written one at a
// time through the service's own create call: parallel writers only queue behind its database lock,
// and enough of them stall the functions emulator.
async function fill(idToken, organizationId, count) {
  const now = Date.now();
  for (let index = 0; index < count; index += 1) {
    const created = new Date(now - Math.floor(index / PER_DAY) * DAY_MS - (index % PER_DAY) * 60_000);
    const content = {
      type: 'doc',
      content: [paragraph(`Update ${index}: what was done`), paragraph('What comes next, and what is in the way.')],
    };
    await callable(idToken, 'dailyCreate', {
      id: null,
      organizationId,
      title: `Update ${index}`,
      content: JSON.stringify(content),
      attributes: { label: 'daily-update', daily: { type: 'today' } },
      permissions: 'organization',
      createdAt: created.toISOString(),
    });
  }
  // The pages are measured against what the store really holds.
  const reply = await callable(idToken, 'dailyInit', {
    type: 'INIT_APP',
    setOrganizationId: organizationId,
    appName: 'ostrelle',
  });
  const stored = Array.isArray(reply?.posts) ? reply.posts.length : -1;
  if (stored !== count) throw new Error(`the organization holds ${stored} entries, not ${count}`);
}

async function organizationWith(count) {
  const account = await accountWithOrganization(`timeline-${count}`);
  const token = await signIn(account.email, account.password);
  await fill(token, account.organizationId, count);
  return account;
}

async function signIn(email, password) {
  const { settings } = await import('../../web/e2e/local-service.mjs');
  const reply = await fetch(
    `http://127.0.0.1:${settings.ports.auth}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
    {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email, password, returnSecureToken: true }),
    },
  );
  return (await reply.json()).idToken;
}

async function firstRowsTimes(page, url) {
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.goto(url);
    await page.waitForFunction(
      () =>
        performance.getEntriesByName('ostrelle:timeline-first-rows').length > 0 &&
        performance.getEntriesByName('ostrelle:store-ready').length > 0,
      null,
      WAIT,
    );
    times.push(
      await page.evaluate(
        () =>
          performance.getEntriesByName('ostrelle:timeline-first-rows')[0].startTime -
          performance.getEntriesByName('ostrelle:store-ready')[0].startTime,
      ),
    );
  }
  return median(times);
}

// Scrolls the page's content a screen at a time, one step a frame, until the list ends and every
// day is revealed; the frame times are the gaps between animation frames meanwhile.
async function scrollFrames(page, url, days) {
  await page.goto(url);
  await page.getByTestId('timeline-day').first().waitFor(WAIT);
  return page.evaluate(
    async ({ days, limitMs }) => {
      const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
      const scroller = await content.getScrollElement();
      // The days are counted among the list's children: a query over the whole page every frame
      // would cost as much as the page's own work and be measured as frame time.
      const list = document.querySelector('[data-testid="timeline-day"]').parentElement;
      const shownDays = () => {
        let count = 0;
        for (const child of list.children) if (child.getAttribute('data-testid') === 'timeline-day') count += 1;
        return count;
      };
      const frames = [];
      let last = performance.now();
      const started = last;
      let settled = 0;
      while (performance.now() - started < limitMs) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const now = performance.now();
        frames.push(now - last);
        last = now;
        scroller.scrollTop += scroller.clientHeight;
        const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2;
        const shown = shownDays();
        settled = atEnd && shown >= days ? settled + 1 : 0;
        if (settled > 10) break;
      }
      return { frames, days: document.querySelectorAll('[data-testid="timeline-day"]').length };
    },
    { days, limitMs: 120_000 },
  );
}

const server = await serveDist(dist);
const browser = await launchBrowser();
try {
  const small = await organizationWith(SMALL);
  const large = await organizationWith(LARGE);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 700 });
  await page.goto(`${server.origin}/`);
  await page.getByTestId('auth-page').waitFor(WAIT);
  const results = [];
  for (const [name, path] of [
    ['My Day', 'my-day'],
    ['Notes timeline', 'timeline'],
  ]) {
    const row = { name };
    for (const [size, account] of [
      [SMALL, small],
      [LARGE, large],
    ]) {
      await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
      await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), {
        email: account.email,
        password: account.password,
      });
      const url = `${server.origin}/${account.organizationId}/app/${path}`;
      row[size] = { firstRows: await firstRowsTimes(page, url) };
      const scrolled = await scrollFrames(page, url, Math.ceil(size / PER_DAY));
      row[size].p50 = percentile(scrolled.frames, 0.5);
      row[size].p95 = percentile(scrolled.frames, 0.95);
      row[size].slow = scrolled.frames.filter((frame) => frame >= FRAME_P95_TARGET_MS).length;
      row[size].frames = scrolled.frames.length;
      row[size].days = scrolled.days;
    }
    results.push(row);
  }
  let failed = false;
  for (const row of results) {
    const ratio = row[LARGE].firstRows / row[SMALL].firstRows;
    console.log(`${row.name}:`);
    for (const size of [SMALL, LARGE]) {
      const r = row[size];
      console.log(
        `  ${size} entries: first rows ${r.firstRows.toFixed(0)} ms after the store is ready; scrolling to the end` +
          ` (${r.days} of ${Math.ceil(size / PER_DAY)} days, ${r.frames} frames): frame p50 ${r.p50.toFixed(1)} ms,` +
          ` p95 ${r.p95.toFixed(1)} ms, ${r.slow} frames of ${FRAME_P95_TARGET_MS} ms or more`,
      );
    }
    console.log(
      `  first rows with ${LARGE}: ${ratio.toFixed(2)}x the ${SMALL}-entry time (target at most ${FIRST_ROWS_RATIO_TARGET}x);` +
        ` p95 frame ${row[LARGE].p95.toFixed(1)} ms (target under ${FRAME_P95_TARGET_MS} ms)`,
    );
    if (ratio > FIRST_ROWS_RATIO_TARGET || row[LARGE].p95 >= FRAME_P95_TARGET_MS) failed = true;
    // A scroll that timed out before the last day measured only part of the list.
    if (row[LARGE].days < Math.ceil(LARGE / PER_DAY)) failed = true;
  }
  if (failed) process.exitCode = 1;
} finally {
  await browser.close();
  await server.close();
}
