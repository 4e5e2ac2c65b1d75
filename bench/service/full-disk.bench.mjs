// The service on a small filesystem it mounts itself (a tmpfs, so it runs as root): accounts,
// entries, comments and files are stored, the filesystem is filled to its last byte, and writes of
// each kind go on until they are refused. Each refusal must be an error, reads must still work, and
// after the space is freed and the service restarted, everything answered as done (before and while
// full) must be there. Prints answered against found per kind and exits 1 on any difference.
//   BENCH_DISK_MB  the filesystem's size (default 48)
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const SIZE_MB = Number(process.env.BENCH_DISK_MB ?? 48);
const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'emulators', 'service.sh');
const load = () =>
  os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(', ');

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
  const {
    createUserWithEmailAndPassword,
    signInWithEmailAndPassword,
    getStorage,
    connectStorageEmulator,
    ref,
    uploadBytes,
    getBytes,
  } = await import('../../emulators/test/sdk.mjs');
  const { settings, newClient, newUser, newOrganization, createEntry, signInAgain, closeAll } =
    await import('../../emulators/test/helpers.mjs');
  const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
  const loadBefore = load();
  execFileSync(service, ['start'], { stdio: 'inherit', env: process.env });

  const owner = await newUser('Disk owner');
  const organization = await newOrganization(owner, 'Full disk');
  const storageOf = (user) => {
    const storage = getStorage(user.app, `gs://${settings.projectId}.appspot.com`);
    connectStorageEmulator(storage, settings.host, settings.ports.storage);
    return storage;
  };
  const storage = storageOf(owner);
  const answered = { accounts: [], entries: [], comments: [], files: [] };
  const writes = {
    accounts: async () => {
      const email = `disk-${randomUUID()}@test.local`;
      const password = 'password-' + randomUUID();
      const credential = await createUserWithEmailAndPassword(newClient().auth, email, password);
      return { email, password, uid: credential.user.uid };
    },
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
    comments: async (n) => {
      const entry = answered.entries[0];
      const comment = await owner.call('dailyReactions', {
        actionType: 'ADD_COMMENT',
        newComment: {
          resourceId: entry.id,
          resourceType: 'widget',
          comment: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: `c${n}` }] }] },
        },
      });
      return { id: comment.id, entryId: entry.id };
    },
    files: async () => {
      const bytes = randomBytes(256 * 1024);
      const name = `organizations/${organization}/posts/${owner.uid}/${randomUUID()}.bin`;
      await uploadBytes(ref(storage, name), bytes, { contentType: 'application/octet-stream' });
      return { name, sha: sha(bytes), size: bytes.length };
    },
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
  const found = { accounts: 0, entries: 0, comments: 0, files: 0 };
  for (const account of [owner, ...answered.accounts]) {
    try {
      const credential = await retried(() =>
        signInWithEmailAndPassword(newClient().auth, account.email, account.password),
      );
      if (credential.user.uid === account.uid) found.accounts++;
      else losses.push(`account ${account.email} signs in as another uid`);
    } catch (error) {
      losses.push(`account ${account.email}: ${error.code}`);
    }
  }
  const reader = await retried(() => signInAgain(owner));
  const { widgets } = await retried(() =>
    reader.call('dailyInit', {
      type: 'FETCH_DATA',
      setOrganizationId: organization,
      widgets: answered.entries.map((e) => e.id),
      workspaces: [],
    }),
  );
  answered.entries.forEach((entry, k) => {
    if (widgets[k]?.exists && widgets[k].data.title === entry.title) found.entries++;
    else losses.push(`entry ${entry.id} (${entry.title}) is not read back`);
  });
  const comments = await retried(() =>
    reader.call('dailyReactions', { actionType: 'FETCH_COMMENTS', resourceId: answered.entries[0].id }),
  );
  const have = new Set(comments.map((c) => c.id));
  for (const comment of answered.comments) {
    if (have.has(comment.id)) found.comments++;
    else losses.push(`comment ${comment.id} is not read back`);
  }
  if (widgets[0]?.data?.commentsCount !== comments.length)
    losses.push(`the entry counts ${widgets[0]?.data?.commentsCount} comments but has ${comments.length}`);
  const readerStorage = storageOf(reader);
  for (const file of answered.files) {
    try {
      const bytes = Buffer.from(await getBytes(ref(readerStorage, file.name)));
      if (sha(bytes) === file.sha) found.files++;
      else losses.push(`file ${file.name}: ${bytes.length} bytes, not the ${file.size} uploaded`);
    } catch (error) {
      losses.push(`file ${file.name}: ${error.code ?? error.message}`);
    }
  }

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
