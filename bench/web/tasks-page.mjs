// The tasks page with 5,000 tasks against 50: the time from a filter change (the "Team tasks" /
// "My tasks" tabs) to the updated rows, median of several switches in each direction. Target: the
// 5,000-task time at most 1.5 times the 50-task time. Needs web/dist and the running local service.
// Each size also shows how much of its time went on waiting for the search replies, which the
// page does not control, and how much on the page's own work after the last of them.
import { cpus, loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { callable, signUp } from '../../web/e2e/local-service.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';

const dist = fileURLToPath(new URL('../../web/dist/', import.meta.url));
const SIZES = (process.env.OSTRELLE_BENCH_TASKS ?? '50,5000').split(',').map(Number);
const SWITCHES = 6;

async function account(label) {
  const email = `${label}-${Date.now()}-${Math.random().toString(36).slice(2, 8)}@ostrelle.test`;
  const { idToken, localId } = await signUp(email, 'local-bench-password');
  await callable(idToken, 'dailyUser', { type: 'NOTIFY_USER_REGISTRATION', appName: 'ostrelle' });
  return { email, password: 'local-bench-password', uid: localId, call: (name, data) => callable(idToken, name, data) };
}

async function seed(count) {
  const owner = await account('bench-owner');
  const member = await account('bench-member');
  const { id: organizationId } = await owner.call('dailyOrganization', {
    type: 'ORGANIZATION_CREATE',
    name: `Bench ${count}`,
    attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: '', values: '', goals: [] }] },
  });
  const { invitations } = await owner.call('dailyInvitation', {
    type: 'INVITATION_CREATE',
    organizationId,
    force: false,
  });
  await member.call('dailyInvitation', { type: 'INVITATION_ACCEPT', code: invitations.at(-1).code });
  const create = (i) =>
    owner.call('dailyCreate', {
      id: null,
      organizationId,
      title: `Bench task ${i}`,
      attributes: { daily: { type: 'task' } },
      permissions: 'organization',
      properties: {
        WORK: {
          status: { value: { id: 'TODO', category: 'Active' } },
          assignee: { value: [i % 2 ? member.uid : owner.uid] },
        },
      },
    });
  for (let start = 0; start < count; start += 4) {
    await Promise.all(Array.from({ length: Math.min(4, count - start) }, (_, k) => create(start + k)));
  }
  return { owner, organizationId };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measure(browser, server, { owner, organizationId }) {
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.__OSTRELLE_LOCAL__ !== undefined);
  await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
  await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), {
    email: owner.email,
    password: owner.password,
  });
  await page.goto(`${server.origin}/${organizationId}/app/tasks`);
  await page.locator('[data-tasks-section="toDo"] .tasks-item').first().waitFor({ timeout: 60_000 });
  const times = [];
  for (let i = 0; i < SWITCHES; i += 1) {
    const tab = i % 2 === 0 ? '.tasks-tab-team' : '.tasks-tab-mine';
    // From the press to the Todo list drawn again with a full first page of the other filter.
    times.push(
      await page.evaluate(
        (selector) =>
          new Promise((resolve) => {
            const list = document.querySelector('[data-tasks-section="toDo"] .tasks-list');
            const before = [...list.querySelectorAll('.tasks-item')].map((row) => row.dataset.id).join();
            const start = performance.now();
            const check = () => {
              const rows = [...list.querySelectorAll('.tasks-item')].map((row) => row.dataset.id);
              if (rows.length === 20 && rows.join() !== before) {
                observer.disconnect();
                const end = performance.now();
                // When the last search reply of this change had arrived: the rest is the page's own work.
                const replies = performance
                  .getEntriesByType('resource')
                  .filter((entry) => entry.name.includes('/documents/search') && entry.startTime >= start)
                  .map((entry) => entry.responseEnd);
                resolve({ total: end - start, waiting: Math.max(start, ...replies.filter((t) => t <= end)) - start });
              }
            };
            const observer = new MutationObserver(check);
            observer.observe(list, { childList: true, subtree: true });
            document.querySelector(selector).click();
          }),
        tab,
      ),
    );
  }
  await page.close();
  return {
    total: median(times.map((time) => time.total)),
    waiting: median(times.map((time) => time.waiting)),
    page: median(times.map((time) => time.total - time.waiting)),
  };
}

const server = await serveDist(dist);
const browser = await launchBrowser();
try {
  const results = {};
  for (const size of SIZES) {
    const fixture = await seed(size);
    results[size] = await measure(browser, server, fixture);
    const { total, waiting, page } = results[size];
    console.log(
      `${size} tasks: filter change to updated rows, median ${total.toFixed(1)} ms ` +
        `(until the last search reply ${waiting.toFixed(1)} ms, the page's own work after it ${page.toFixed(1)} ms)`,
    );
  }
  if (results[50] && results[5000]) {
    const ratio = results[5000].total / results[50].total;
    console.log(`ratio 5000/50 ${ratio.toFixed(2)}, target at most 1.50: ${ratio <= 1.5 ? 'met' : 'missed'}`);
    if (ratio > 1.5) process.exitCode = 1;
  } else {
    process.exitCode = 1;
  }
  console.log(`load average ${loadavg().map((value) => value.toFixed(1)).join(', ')} (${cpus().length} cores)`);
} finally {
  await browser.close();
  await server.close();
}
