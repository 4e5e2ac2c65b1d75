// The service on a small filesystem it mounts itself (a tmpfs, so it runs as root): accounts,
// entries, comments and files are stored, the filesystem is filled to its last byte, and writes of
// each kind go on until they are refused. Each refusal must be an error, reads must still work, and
// after the space is freed and the service restarted, everything answered as done (before and while
// full) must be there. Prints answered against found per kind and exits 1 on any difference.
//   BENCH_DISK_MB  the filesystem's size (default 48)
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const SIZE_MB = Number(process.env.BENCH_DISK_MB ?? 48);
const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'emulators', 'service.sh');

if (process.getuid?.() !== 0) {
  console.log('full disk: skipped, mounting a filesystem needs root');
  process.exit(0);
}
const mount = fs.mkdtempSync(path.join(os.tmpdir(), 'ostrelle-bench-disk-'));
execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${SIZE_MB}m,mode=0700`, 'tmpfs', mount]);
// The helpers read the data directory when they are loaded.
process.env.OSTRELLE_DATA_DIR = path.join(mount, 'service');
const unmount = () => {
  spawnSync(service, ['stop'], { stdio: 'inherit', env: process.env });
  spawnSync('umount', [mount]);
  fs.rmSync(mount, { recursive: true, force: true });
};
let status = 1;
try {
  status = await measure();
} catch (error) {
  console.log(`full disk: MISSED, the benchmark failed: ${error.stack ?? error}`);
} finally {
  unmount();
}
process.exit(status);

async function measure() {
  // Loaded once the data directory is set: the helpers read it.
  const { newUser, newOrganization, createEntry, signInAgain, closeAll } =
    await import('../../emulators/test/helpers.mjs');
  const { addComment, countKept, load, newAccount, storageOf, uploadFile } = await import('./kept.mjs');
  const loadBefore = load();
  execFileSync(service, ['start'], { stdio: 'inherit', env: process.env });

  const owner = await newUser('Disk owner');
  const organization = await newOrganization(owner, 'Full disk');
  const storage = storageOf(owner);
  const answered = { accounts: [], entries: [], comments: [], files: [] };
  const writes = {
    accounts: () => newAccount('disk'),
    entries: async (n) => {
      const widget = await createEntry(owner, organization, {
        title: `disk ${n}`,
        content: JSON.stringify({
          type: 'doc',
          content: [{ type: 'paragraph', content: [{ type: 'text', text: 'x'.repeat(50_000) }] }],
        }),
      });
      return { id: widget.id, title: widget.title };
    },
    comments: (n) => addComment(owner, answered.entries[0].id, n),
    files: () => uploadFile(owner, storage, organization, 256 * 1024),
  };
  const kinds = Object.keys(writes);
  for (let n = 0; n < 5; n++) for (const kind of kinds) answered[kind].push(await writes[kind](n));
  const before = Object.fromEntries(kinds.map((k) => [k, answered[k].length]));

  // Filled to the last byte; writes go on until each kind meets the full disk (SQLite may still
  // have room in pages it holds). Each one answered as done is to be kept.
  const filler = path.join(mount, 'filler');
  const fd = fs.openSync(filler, 'w');
  for (const size of [1 << 20, 1 << 12, 1]) {
    const chunk = Buffer.alloc(size, 1);
    try {
      for (;;) fs.writeSync(fd, chunk);
    } catch (error) {
      if (error.code !== 'ENOSPC') throw error;
    }
  }
  fs.closeSync(fd);
  const refusals = {};
  for (const kind of kinds) {
    for (let n = 100; n < 200 && !refusals[kind]; n++) {
      try {
        answered[kind].push(await writes[kind](n));
      } catch (error) {
        refusals[kind] = `${error.code}: ${error.message}`.slice(0, 160);
      }
    }
  }
  const losses = [];
  for (const kind of kinds) if (!refusals[kind]) losses.push(`${kind}: no write was refused on the full disk`);

  // Reads while full.
  const readWhileFull = await signInAgain(owner)
    .then((reader) =>
      reader.call('dailyInit', {
        type: 'FETCH_DATA',
        setOrganizationId: organization,
        widgets: [answered.entries[0].id],
        workspaces: [],
      }),
    )
    .then((reply) => reply.widgets[0].exists === true)
    .catch((error) => error.code ?? String(error));
  if (readWhileFull !== true) losses.push(`a read on the full disk failed: ${readWhileFull}`);
  const running = spawnSync(service, ['status'], { env: process.env }).status === 0;
  if (!running) losses.push('the service stopped on the full disk');

  // Room again, a clean stop and a start, then the count.
  fs.rmSync(filler);
  const stop = spawnSync(service, ['stop'], { encoding: 'utf8', env: process.env });
  if (stop.status !== 0) losses.push(`stop after space came back failed: ${stop.stdout}${stop.stderr}`);
  execFileSync(service, ['start'], { stdio: 'inherit', env: process.env });

  const retried = async (fn) => {
    for (let attempt = 1; ; attempt++) {
      try {
        return await fn();
      } catch (error) {
        if (!['auth/network-request-failed', 'functions/internal'].includes(error.code) || attempt === 5) throw error;
      }
    }
  };
  const { found } = await countKept({ owner, organization, answered, retried, losses });

  console.log(`full disk: a ${SIZE_MB} MB tmpfs, filled to its last byte`);
  const accounts = (kind) => (kind === 'accounts' ? 1 : 0);
  for (const kind of kinds) {
    const want = answered[kind].length + accounts(kind);
    console.log(
      `${kind}: answered ${want} (${before[kind] + accounts(kind)} before the disk filled), found ${found[kind]}; ` +
        `refused with ${refusals[kind] ?? 'nothing'}`,
    );
  }
  console.log(
    `reads on the full disk: ${readWhileFull === true ? 'answered' : readWhileFull}; service kept running: ${running}`,
  );
  console.log(`load average before ${loadBefore}; after ${load()}`);
  for (const loss of losses) console.log(`LOST: ${loss}`);
  console.log(losses.length === 0 ? 'full disk: nothing answered as done was lost' : 'full disk: MISSED');
  await closeAll();
  return losses.length === 0 ? 0 : 1;
}
