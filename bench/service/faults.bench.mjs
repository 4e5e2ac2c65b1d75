// Writers in a loop while a killer sends SIGKILL to a random part of the service (its whole process
// group) at random moments and brings it back with `service.sh start`; afterwards every write answered
// as done is looked for: accounts sign in, entries and comments read back, files download with the
// same bytes, and every entry is found through search with its current commentsCount. Prints what was
// answered against what was found per kind, and exits 1 on any difference. Starts the service itself
// on the data directory it is given, and kills only the process groups named in that directory's pid
// files.
//   BENCH_FAULT_SECONDS  how long the writers run (default 90)
//   BENCH_KILL_SECONDS   the mean pause between a restart and the next kill (default 8)
//   BENCH_SEARCH_WAIT    how long search may take to catch up afterwards, in seconds (default 60)
import { spawn, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {
  settings,
  newUser,
  newOrganization,
  createEntry,
  databaseFile,
  closeAll,
} from '../../emulators/test/helpers.mjs';
import { addComment, countKept, load, newAccount, storageOf, uploadFile } from './kept.mjs';

const SECONDS = Number(process.env.BENCH_FAULT_SECONDS ?? 90);
const KILL_SECONDS = Number(process.env.BENCH_KILL_SECONDS ?? 8);
const SEARCH_WAIT = Number(process.env.BENCH_SEARCH_WAIT ?? 60);
const PARTS = ['emulators', 'accounts', 'server', 'remotes'];
const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'emulators', 'service.sh');
const runDir = path.join(path.dirname(databaseFile()), 'run');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function startService() {
  const result = spawnSync(service, ['start'], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`service.sh start failed:\n${result.stdout}${result.stderr}`);
}

// A start beside the writers: they go on while a part comes back.
function startInBackground() {
  return new Promise((resolve) => {
    const child = spawn(service, ['start'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    child.stdout.on('data', (d) => (said += d));
    child.stderr.on('data', (d) => (said += d));
    child.on('close', (code) => resolve({ code, said }));
  });
}

function leaderOf(part) {
  try {
    return Number(fs.readFileSync(path.join(runDir, `${part}.pid`), 'utf8').trim());
  } catch {
    return null;
  }
}

// Calls right after a restart may meet a pooled connection of the old process, or a part still
// starting: those are tried again until the bounded wait runs out.
async function retried(fn, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    try {
      return await fn();
    } catch (error) {
      const transient = [
        'auth/network-request-failed',
        'auth/internal-error',
        'functions/internal',
        'functions/unavailable',
        'storage/unknown',
        'storage/retry-limit-exceeded',
      ];
      if (!transient.includes(error.code) || Date.now() > until) throw error;
      await pause(500);
    }
  }
}

startService();
const loadBefore = load();
const owner = await newUser('Fault owner');
const organization = await newOrganization(owner, 'Faults');
const storage = storageOf(owner);

const answered = { accounts: [], entries: [], comments: [], files: [] };
const refused = { accounts: 0, entries: 0, comments: 0, files: 0 };
const errors = new Map();
const began = Date.now();
const deadline = began + SECONDS * 1000;
const clock = () => `[${((Date.now() - began) / 1000).toFixed(1)} s]`;

// Each writer loops until the deadline; a write is recorded only once it is answered as done.
async function writer(kind, write) {
  for (let n = 0; Date.now() < deadline; n++) {
    try {
      const done = await write(n);
      if (done) answered[kind].push(done);
    } catch (error) {
      refused[kind]++;
      const key = `${kind}: ${error.code ?? error.message}`;
      if (!errors.has(key)) console.log(`${clock()} first ${key}: ${String(error.message).slice(0, 200)}`);
      errors.set(key, (errors.get(key) ?? 0) + 1);
      // A part that is down answers at once: no hot loop while it comes back.
      await pause(200);
    }
  }
}

const writers = [
  writer('accounts', () => newAccount('fault')),
  writer('entries', async (n) => {
    const word = 'w' + randomUUID().replace(/-/g, '').slice(0, 12);
    const widget = await createEntry(owner, organization, { title: `fault ${n} ${word}` });
    return { id: widget.id, title: widget.title };
  }),
  writer('comments', async (n) => {
    const entries = answered.entries;
    // Nothing to comment on yet.
    if (entries.length === 0) return pause(200);
    const entry = entries[Math.floor(Math.random() * entries.length)];
    return addComment(owner, entry.id, n);
  }),
  writer('files', () => uploadFile(owner, storage, organization, 1 + Math.floor(Math.random() * 64 * 1024))),
];

const kills = Object.fromEntries(PARTS.map((p) => [p, 0]));
const failedStarts = [];
const order = [];
async function killer() {
  for (;;) {
    const wait = Math.random() * 2 * KILL_SECONDS * 1000;
    if (Date.now() + wait >= deadline) return;
    await pause(wait);
    // Each round kills every part once, in a random order, so each meets its share of kills.
    if (order.length === 0) {
      order.push(...PARTS);
      for (let i = order.length - 1; i > 0; i--) {
        const j = Math.floor(Math.random() * (i + 1));
        [order[i], order[j]] = [order[j], order[i]];
      }
    }
    const part = order.shift();
    const leader = leaderOf(part);
    if (!leader) continue;
    try {
      // The part's process group: its leader and every process it started (the functions workers).
      process.kill(-leader, 'SIGKILL');
      kills[part]++;
      console.log(`${clock()} killed ${part}`);
    } catch (error) {
      if (error.code !== 'ESRCH') throw error;
    }
    const started = await startInBackground();
    if (started.code !== 0) failedStarts.push(`${part}: ${started.said.trim()}`);
    console.log(`${clock()} started again`);
  }
}

await Promise.all([...writers, killer()]);
const loadAfterWriters = load();
// Everything up again before the count.
startService();

const losses = [];
const { found, counts: stored } = await countKept({ owner, organization, answered, retried, losses });

// Every entry read back is to be found through search with the count it has now, within the wait.
const searchBase = `http://${settings.host}:${settings.ports.search}`;
async function indexed() {
  const documents = new Map();
  for (let page = 1; ; page++) {
    const query = new URLSearchParams({
      q: '*',
      query_by: 'title',
      filter_by: `organizationId:=${organization}`,
      per_page: '250',
      page: String(page),
    });
    const reply = await fetch(`${searchBase}/collections/widget/documents/search?${query}`, {
      headers: { 'X-TYPESENSE-API-KEY': settings.search.adminKey },
    });
    if (reply.status !== 200) throw new Error(`search answered ${reply.status}: ${await reply.text()}`);
    const { hits } = await reply.json();
    for (const { document } of hits) documents.set(document.id, document);
    if (hits.length < 250) return documents;
  }
}
const searchStarted = Date.now();
let unmatched = [];
for (;;) {
  let documents = new Map();
  try {
    documents = await indexed();
  } catch (error) {
    unmatched = [`search: ${error.message}`];
  }
  if (documents.size > 0 || stored.size === 0) {
    unmatched = [];
    for (const [id, count] of stored) {
      const document = documents.get(id);
      if (!document) unmatched.push(`entry ${id} is not found through search`);
      else if (document.commentsCount !== count)
        unmatched.push(`entry ${id} is found with commentsCount ${document.commentsCount}, not ${count}`);
    }
  }
  if (unmatched.length === 0 || Date.now() - searchStarted > SEARCH_WAIT * 1000) break;
  await pause(1000);
}
found.search = stored.size - unmatched.filter((u) => u.startsWith('entry')).length;
if (unmatched.some((u) => u.startsWith('search:'))) found.search = 0;
losses.push(...unmatched);
const searchSeconds = (Date.now() - searchStarted) / 1000;

console.log(
  `faults: ${SECONDS} s of writers, a kill every ${KILL_SECONDS} s on average: ` +
    PARTS.map((p) => `${p} ${kills[p]}`).join(', '),
);
const line = (kind, have, want, extra = '') => console.log(`${kind}: answered ${want}, found ${have}${extra}`);
line('accounts', found.accounts, answered.accounts.length + 1, ` (${refused.accounts} answered as failed)`);
line('entries', found.entries, answered.entries.length, ` (${refused.entries} answered as failed)`);
line('comments', found.comments, answered.comments.length, ` (${refused.comments} answered as failed)`);
line('files', found.files, answered.files.length, ` (${refused.files} answered as failed)`);
line(
  'search hits',
  found.search,
  answered.entries.length,
  ` with their commentsCount, after ${searchSeconds.toFixed(1)} s`,
);
for (const [key, count] of [...errors].sort((a, b) => b[1] - a[1])) console.log(`  failure ${key}: ${count}`);
for (const failed of failedStarts) console.log(`service.sh start failed after killing ${failed}`);
console.log(`load average before ${loadBefore}; after the writers ${loadAfterWriters}; at the end ${load()}`);
for (const loss of losses.slice(0, 40)) console.log(`LOST: ${loss}`);
if (losses.length > 40) console.log(`LOST: ... and ${losses.length - 40} more`);
const passed = losses.length === 0 && failedStarts.length === 0;
console.log(passed ? 'faults: nothing answered as done was lost' : 'faults: MISSED');
await closeAll();
process.exit(passed ? 0 : 1);
