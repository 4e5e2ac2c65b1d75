// The storage endpoint through the real Firebase SDK, signed in at the real Auth emulator: uploads,
// download URLs, ranged reads, the organization rules and persistence across a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { deleteApp, initializeApp } from 'firebase/app';
import { connectAuthEmulator, createUserWithEmailAndPassword, getAuth, signInWithEmailAndPassword, signOut } from 'firebase/auth';
import {
  connectStorageEmulator, deleteObject, getBytes, getDownloadURL, getMetadata, getStorage, list, ref, updateMetadata, uploadBytes,
  uploadBytesResumable,
} from 'firebase/storage';

import { startAuthEmulator } from './auth_emulator.mjs';
import { startServer } from './server.mjs';
import { mountSmallDisk } from './small_disk.mjs';

const projectId = 'demo-ostrelle';
let auth;
let server;
let app;
let storage;
let alice;
let bob;
let bobStorage;  // bob's own signed-in client

// Membership lives in the emulators' SQLite file (rows of organization, uid, role); the server reads
// it on every request.
function addMembers(database, rows) {
  const script = `import sqlite3, sys, json
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE IF NOT EXISTS members(organization_id TEXT, uid TEXT, role TEXT)')
db.executemany('INSERT INTO members VALUES(?, ?, ?)', json.loads(sys.argv[2]))
db.commit()`;
  execFileSync('python3', ['-c', script, database, JSON.stringify(rows)]);
}

const emails = {};
async function signUp(name) {
  emails[name] = `${name}-${randomUUID()}@example.com`;
  const { user } = await createUserWithEmailAndPassword(getAuth(app), emails[name], 'secret-123');
  return user.uid;
}

// A second app signed in as `name`, with its own Storage client of `target` (the shared server by default).
async function clientFor(name, target = server) {
  const other = initializeApp({ apiKey: 'demo-api-key', projectId, storageBucket: target.settings.storage.bucket },
    `${name}-${target.settings.ports.storage}`);
  connectAuthEmulator(getAuth(other), `http://127.0.0.1:${auth.port}`, { disableWarnings: true });
  await signInWithEmailAndPassword(getAuth(other), emails[name], 'secret-123');
  const otherStorage = getStorage(other);
  connectStorageEmulator(otherStorage, '127.0.0.1', target.settings.ports.storage);
  return { app: other, storage: otherStorage };
}
let bobClient;

before(async () => {
  auth = await startAuthEmulator(projectId);
  server = await startServer({ authPort: auth.port, projectId });
  app = initializeApp({ apiKey: 'demo-api-key', projectId, storageBucket: server.settings.storage.bucket });
  connectAuthEmulator(getAuth(app), `http://127.0.0.1:${auth.port}`, { disableWarnings: true });
  storage = getStorage(app);
  connectStorageEmulator(storage, '127.0.0.1', server.settings.ports.storage);
  bob = await signUp('bob');
  alice = await signUp('alice');  // signed in from here on
  addMembers(server.settings.database, [['org1', alice, 'owner'], ['org1', bob, 'member']]);
  bobClient = await clientFor('bob');
  bobStorage = bobClient.storage;
});
after(async () => {
  await deleteApp(app);
  if (bobClient) await deleteApp(bobClient.app);
  await server?.stop();
  await auth?.stop();
});

const local = (url) => url.replace('//localhost:', '//127.0.0.1:');

describe('upload and read back', () => {
  test('multipart upload, download URL, ranged read and the stored type', async () => {
    const path = `organizations/org1/posts/${alice}/${randomUUID()}-clip.mp4`;
    const bytes = new TextEncoder().encode('0123456789abcdefghij');
    const uploaded = await uploadBytes(ref(storage, path), bytes, { contentType: 'video/mp4' });
    assert.equal(uploaded.metadata.size, 20);
    assert.equal(uploaded.metadata.fullPath, path);
    const url = await getDownloadURL(ref(storage, path));
    assert.match(url, /alt=media&token=[0-9a-f-]{36}$/);

    const whole = await fetch(local(url));
    assert.equal(whole.status, 200);
    assert.equal(whole.headers.get('content-type'), 'video/mp4');
    assert.equal(whole.headers.get('accept-ranges'), 'bytes');
    assert.equal(await whole.text(), '0123456789abcdefghij');
    const part = await fetch(local(url), { headers: { Range: 'bytes=10-' } });
    assert.equal(part.status, 206);
    assert.equal(part.headers.get('content-range'), 'bytes 10-19/20');
    assert.equal(await part.text(), 'abcdefghij');
    const beyond = await fetch(local(url), { headers: { Range: 'bytes=40-' } });
    assert.equal(beyond.status, 416);
    await beyond.arrayBuffer();
    const wrongToken = await fetch(local(url).replace(/token=.*/, `token=${randomUUID()}`));
    assert.equal(wrongToken.status, 403);
    await wrongToken.arrayBuffer();
  });

  test('resumable upload in several chunks reads back byte for byte and survives a restart', async () => {
    const path = `organizations/org1/userIcons/${randomUUID()}-photo.png`;
    const bytes = new Uint8Array(700_000).map((_, i) => (i * 7) % 251);
    const task = uploadBytesResumable(ref(storage, path), bytes, { contentType: 'image/png' });
    const progress = [];
    task.on('state_changed', (snapshot) => progress.push(snapshot.bytesTransferred));
    await task;
    assert.ok(progress.filter((n) => n > 0 && n < bytes.length).length >= 1, `sent in chunks: ${progress}`);
    const url = await getDownloadURL(ref(storage, path));
    await server.restart();
    const read = new Uint8Array(await getBytes(ref(storage, path)));
    assert.deepEqual(read, bytes);
    const viaUrl = await fetch(local(url));
    assert.equal(viaUrl.headers.get('content-type'), 'image/png');
    assert.equal((await viaUrl.arrayBuffer()).byteLength, bytes.length);
  });
});

describe('who may replace an object', () => {
  const unauthorized = (promise, what) => assert.rejects(promise, (error) => {
    assert.equal(error.code, 'storage/unauthorized', `${what}: ${error.message}`);
    return true;
  });
  const text = (s) => new TextEncoder().encode(s);
  const readUrl = async (url) => (await fetch(local(url))).text();

  test('a member cannot overwrite, change or delete another member\'s photo; its address keeps working', async () => {
    const path = `organizations/org1/userIcons/${randomUUID()}-alice.png`;
    await uploadBytes(ref(storage, path), text('alice photo'), { contentType: 'image/png' });
    const url = await getDownloadURL(ref(storage, path));
    await unauthorized(uploadBytes(ref(bobStorage, path), text('bob was here'), { contentType: 'image/png' }), 'overwrite');
    await unauthorized(uploadBytesResumable(ref(bobStorage, path), text('bob again'), { contentType: 'image/png' }), 'resumable overwrite');
    await unauthorized(updateMetadata(ref(bobStorage, path), { contentType: 'text/html' }), 'metadata change');
    await unauthorized(deleteObject(ref(bobStorage, path)), 'delete');
    assert.equal(await readUrl(url), 'alice photo');
    // The uploader may replace it, and the address handed out before shows the new bytes.
    await uploadBytes(ref(storage, path), text('alice new photo'), { contentType: 'image/png' });
    assert.equal(await readUrl(url), 'alice new photo');
    await deleteObject(ref(storage, path));
    await assert.rejects(getBytes(ref(storage, path)), { code: 'storage/object-not-found' });
  });

  test('the organization icon: only an owner writes, changes or deletes it', async () => {
    const logo = `organizations/org1/organizationIcons/${randomUUID()}-logo.png`;
    await unauthorized(uploadBytes(ref(bobStorage, logo), text('logo by bob'), { contentType: 'image/png' }), 'member uploads');
    await unauthorized(uploadBytesResumable(ref(bobStorage, logo), text('logo by bob'), { contentType: 'image/png' }), 'member uploads resumably');
    await uploadBytes(ref(storage, logo), text('logo by the owner'), { contentType: 'image/png' });
    await unauthorized(uploadBytes(ref(bobStorage, logo), text('logo by bob'), { contentType: 'image/png' }), 'member overwrites');
    await unauthorized(updateMetadata(ref(bobStorage, logo), { cacheControl: 'no-store' }), 'member changes metadata');
    await unauthorized(deleteObject(ref(bobStorage, logo)), 'member deletes');
    assert.equal(new TextDecoder().decode(await getBytes(ref(bobStorage, logo))), 'logo by the owner', 'members still read it');
    await uploadBytes(ref(storage, logo), text('logo by the owner, again'), { contentType: 'image/png' });
    assert.equal(new TextDecoder().decode(await getBytes(ref(storage, logo))), 'logo by the owner, again');
    await deleteObject(ref(storage, logo));
  });

  test('an organization icon is a picture of at most 5 MB', async () => {
    const icon = (file) => ref(storage, `organizations/org1/organizationIcons/${randomUUID()}-${file}`);
    const fiveMegabytes = 5 * 1024 * 1024;
    const refusedCases = [
      ['a page', () => uploadBytes(icon('logo.html'), text('<script>alert(1)</script>'), { contentType: 'text/html' })],
      ['a drawing that may carry script', () => uploadBytes(icon('logo.svg'), text('<svg/>'), { contentType: 'image/svg+xml' })],
      ['a list of types', () => uploadBytes(icon('logo'), text('x'), { contentType: 'image/png, text/html' })],
      ['no type', () => uploadBytes(icon('logo'), text('x'))],
      ['a video', () => uploadBytes(icon('logo.mp4'), text('x'), { contentType: 'video/mp4' })],
      ['one byte over 5 MB', () => uploadBytes(icon('big.png'), new Uint8Array(fiveMegabytes + 1), { contentType: 'image/png' })],
      ['one byte over 5 MB, resumable', () => uploadBytesResumable(icon('big.png'), new Uint8Array(fiveMegabytes + 1), { contentType: 'image/png' })],
    ];
    for (const [what, upload] of refusedCases) await unauthorized(upload(), what);
    const largest = icon('largest.jpg');
    await uploadBytes(largest, new Uint8Array(fiveMegabytes), { contentType: 'image/jpeg' });
    await unauthorized(updateMetadata(largest, { contentType: 'text/html' }), 'changing the type to a page');
    assert.equal((await getBytes(largest)).byteLength, fiveMegabytes);
    await deleteObject(largest);
  });

  test('only pictures and videos are shown inline; any other type downloads as an attachment', async () => {
    const cases = [
      ['page.html', 'text/html', 'attachment'],
      ['drawing.svg', 'image/svg+xml', 'attachment'],
      ['note.txt', 'text/plain; charset=utf-8', 'attachment'],
      ['photo.jpg', 'image/jpeg', 'inline'],
      ['clip.mov', 'video/quicktime', 'inline'],
    ];
    for (const [file, contentType, disposition] of cases) {
      const path = `organizations/org1/posts/${alice}/${randomUUID()}-${file}`;
      await uploadBytes(ref(storage, path), text('<script>alert(1)</script>'), { contentType, contentDisposition: 'inline' });
      const response = await fetch(local(await getDownloadURL(ref(storage, path))));
      await response.arrayBuffer();
      assert.equal(response.headers.get('content-disposition'), disposition, file);
      assert.equal(response.headers.get('x-content-type-options'), 'nosniff', file);
    }
  });

  test('a declared list of types or a type with more after it is stored and served as a download', async () => {
    const cases = [
      ['image/png, text/html', 'application/octet-stream', 'attachment'],
      ['image/png,image/svg+xml', 'application/octet-stream', 'attachment'],
      ['video/mp4, text/html', 'application/octet-stream', 'attachment'],
      ['image/x-icon;,text/html', 'application/octet-stream', 'attachment'],
      ['IMAGE/PNG; name=photo', 'image/png', 'inline'],
    ];
    for (const [declared, stored, disposition] of cases) {
      const path = `organizations/org1/posts/${alice}/${randomUUID()}-page`;
      const uploaded = await uploadBytes(ref(storage, path), text('<script>alert(1)</script>'), { contentType: declared });
      assert.equal(uploaded.metadata.contentType, stored, declared);
      const response = await fetch(local(await getDownloadURL(ref(storage, path))));
      await response.arrayBuffer();
      assert.equal(response.headers.get('content-type'), stored, declared);
      assert.equal(response.headers.get('content-disposition'), disposition, declared);
      assert.equal(response.headers.get('x-content-type-options'), 'nosniff', declared);
    }
    // A metadata change is reduced the same way.
    const path = `organizations/org1/posts/${alice}/${randomUUID()}-photo.png`;
    await uploadBytes(ref(storage, path), text('<script>alert(1)</script>'), { contentType: 'image/png' });
    const changed = await updateMetadata(ref(storage, path), { contentType: 'image/png, text/html' });
    assert.equal(changed.contentType, 'application/octet-stream');
    const response = await fetch(local(await getDownloadURL(ref(storage, path))));
    await response.arrayBuffer();
    assert.equal(response.headers.get('content-disposition'), 'attachment');
    // An object stored before types were reduced keeps its declared type on disk and is served by the reduced one.
    const earlier = `organizations/org1/posts/${alice}/${randomUUID()}-earlier.png`;
    await uploadBytes(ref(storage, earlier), text('<script>alert(1)</script>'), { contentType: 'image/png' });
    const file = join(server.settings.dataDir, 'storage', 'objects',
      `${createHash('sha256').update(`${server.settings.storage.bucket}\n${earlier}`).digest('hex')}.json`);
    writeFileSync(file, JSON.stringify({ ...JSON.parse(readFileSync(file, 'utf8')), contentType: 'image/png, text/html' }));
    const served = await fetch(local(await getDownloadURL(ref(storage, earlier))));
    await served.arrayBuffer();
    assert.equal(served.headers.get('content-type'), 'application/octet-stream');
    assert.equal(served.headers.get('content-disposition'), 'attachment');
  });

  test('a resumable upload that ends short of its declared size is refused and stores nothing', async () => {
    const path = `organizations/org1/posts/${alice}/${randomUUID()}-short.bin`;
    const token = await getAuth(app).currentUser.getIdToken();
    const base = `${server.storage}/v0/b/${server.settings.storage.bucket}/o`;
    const start = await fetch(`${base}?name=${encodeURIComponent(path)}`, {
      method: 'POST',
      headers: {
        Authorization: `Firebase ${token}`, 'X-Goog-Upload-Protocol': 'resumable', 'X-Goog-Upload-Command': 'start',
        'X-Goog-Upload-Header-Content-Length': '10', 'X-Goog-Upload-Header-Content-Type': 'application/octet-stream',
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ name: path }),
    });
    assert.equal(start.status, 200);
    const session = start.headers.get('x-goog-upload-url').replace('//localhost:', '//127.0.0.1:');
    const finish = await fetch(session, {
      method: 'POST',
      headers: { Authorization: `Firebase ${token}`, 'X-Goog-Upload-Command': 'upload, finalize', 'X-Goog-Upload-Offset': '0' },
      body: 'short',
    });
    assert.equal(finish.status, 400);
    assert.match(await finish.text(), /received 5 bytes but declared 10/);
    await assert.rejects(getBytes(ref(storage, path)), { code: 'storage/object-not-found' });
  });
  test('metadata nested past the limit gets 400 on every upload and change, and the server keeps answering', async () => {
    // Raw JSON text: building such a value in JavaScript and stringifying it would recurse too.
    const metadata = (path, depth) => `{"name":${JSON.stringify(path)},"metadata":{"x":${'['.repeat(depth)}${']'.repeat(depth)}}}`;
    const token = await getAuth(app).currentUser.getIdToken();
    const base = `${server.storage}/v0/b/${server.settings.storage.bucket}/o`;
    const stored = `organizations/org1/posts/${alice}/${randomUUID()}-kept.txt`;
    await uploadBytes(ref(storage, stored), text('kept'));
    const cases = [
      ['multipart', (path, depth) => fetch(`${base}?name=${encodeURIComponent(path)}`, {
        method: 'POST',
        headers: { Authorization: `Firebase ${token}`, 'X-Goog-Upload-Protocol': 'multipart', 'Content-Type': 'multipart/related; boundary=b0' },
        body: `--b0\r\nContent-Type: application/json\r\n\r\n${metadata(path, depth)}\r\n--b0\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b0--`,
      })],
      ['resumable start', (path, depth) => fetch(`${base}?name=${encodeURIComponent(path)}`, {
        method: 'POST',
        headers: { Authorization: `Firebase ${token}`, 'X-Goog-Upload-Protocol': 'resumable', 'X-Goog-Upload-Command': 'start', 'Content-Type': 'application/json' },
        body: metadata(path, depth),
      })],
      ['metadata change', (path, depth) => fetch(`${base}/${encodeURIComponent(stored)}`, {
        method: 'PATCH', headers: { Authorization: `Firebase ${token}`, 'Content-Type': 'application/json' }, body: metadata(stored, depth),
      })],
    ];
    for (const [name, send] of cases) {
      const path = `organizations/org1/posts/${alice}/${randomUUID()}-deep.txt`;
      const refused = await send(path, 100_000);
      const reply = await refused.text();
      assert.equal(refused.status, 400, `${name}: ${reply.slice(0, 200)}`);
      assert.match(reply, /nests deeper than 128 levels/, name);
      const answered = await send(path, 120);
      assert.equal(answered.status, 200, `${name} within the limit: ${(await answered.text()).slice(0, 200)}`);
    }
    assert.equal(new TextDecoder().decode(await getBytes(ref(storage, stored))), 'kept');
  });
});

const text = (s) => new TextEncoder().encode(s);
const decoded = async (reference) => new TextDecoder().decode(await getBytes(reference));
const stagingOf = (target) => join(target.settings.dataDir, 'storage', 'staging');
// What a stored object's metadata says about its bytes and its version.
const versionOf = ({ size, md5Hash, generation, metageneration, contentType, customMetadata, updated }) =>
  ({ size, md5Hash, generation, metageneration, contentType, customMetadata, updated });

describe('metadata changes', () => {
  test('custom metadata merges, a null deletes one key, all of them or a field such as the type', async () => {
    const object = ref(storage, `organizations/org1/posts/${alice}/${randomUUID()}-note.txt`);
    await uploadBytes(object, text('note'), { contentType: 'text/plain', cacheControl: 'no-cache', customMetadata: { a: '1', b: '2' } });
    const cases = [
      ['new and changed keys merge', { customMetadata: { b: '3', c: '4' } },
        { customMetadata: { a: '1', b: '3', c: '4' }, contentType: 'text/plain', cacheControl: 'no-cache' }],
      ['a null deletes its key', { customMetadata: { a: null } },
        { customMetadata: { b: '3', c: '4' }, contentType: 'text/plain', cacheControl: 'no-cache' }],
      ['a field left out stays', { cacheControl: 'max-age=60' },
        { customMetadata: { b: '3', c: '4' }, contentType: 'text/plain', cacheControl: 'max-age=60' }],
      ['a null type removes the type', { contentType: null },
        { customMetadata: { b: '3', c: '4' }, contentType: undefined, cacheControl: 'max-age=60' }],
      ['a null field is removed', { cacheControl: null }, { customMetadata: { b: '3', c: '4' }, contentType: undefined, cacheControl: undefined }],
      ['null custom metadata removes every key', { customMetadata: null }, { customMetadata: {}, contentType: undefined, cacheControl: undefined }],
    ];
    for (const [what, change, expected] of cases) {
      const answered = await updateMetadata(object, change);
      const read = await getMetadata(object);
      for (const [field, value] of Object.entries(expected)) {
        assert.deepEqual(answered[field], value, `${what}: the answer's ${field}`);
        assert.deepEqual(read[field], value, `${what}: ${field} read back`);
      }
    }
    // Without a type the object downloads as plain bytes.
    const response = await fetch(local(await getDownloadURL(object)));
    assert.equal(await response.text(), 'note');
    assert.equal(response.headers.get('content-type'), 'application/octet-stream');
    assert.equal(response.headers.get('content-disposition'), 'attachment');
  });

  test('an organization icon cannot lose its picture type, and a field is a text or null', async () => {
    const icon = ref(storage, `organizations/org1/organizationIcons/${randomUUID()}-logo.png`);
    await uploadBytes(icon, text('logo'), { contentType: 'image/png', cacheControl: 'no-cache' });
    await assert.rejects(updateMetadata(icon, { contentType: null }), { code: 'storage/unauthorized' });
    await assert.rejects(updateMetadata(icon, { cacheControl: 60 }), { status: 400 });
    const token = await getAuth(app).currentUser.getIdToken();
    const reply = await fetch(`${server.storage}/v0/b/${server.settings.storage.bucket}/o/${encodeURIComponent(icon.fullPath)}`, {
      method: 'PATCH', headers: { Authorization: `Firebase ${token}`, 'Content-Type': 'application/json' }, body: '{"cacheControl":60}',
    });
    assert.match(await reply.text(), /cacheControl must be a text or null/);
    const read = await getMetadata(icon);
    assert.equal(read.contentType, 'image/png');
    assert.equal(read.cacheControl, 'no-cache');
    await deleteObject(icon);
  });
});

test('a bucket other than the served one is refused for every request and stores nothing', async () => {
  const path = `organizations/org1/posts/${alice}/${randomUUID()}-other.txt`;
  await uploadBytes(ref(storage, path), text('in the served bucket'));
  const other = getStorage(app, 'gs://other-bucket.appspot.com');
  connectStorageEmulator(other, '127.0.0.1', server.settings.ports.storage);
  const cases = [
    ['an upload', () => uploadBytes(ref(other, path), text('elsewhere'))],
    ['an upload in chunks', () => uploadBytesResumable(ref(other, path), new Uint8Array(300 * 1024))],
    ['a read', () => getBytes(ref(other, path))],
    ['a metadata change', () => updateMetadata(ref(other, path), { customMetadata: { a: '1' } })],
    ['a delete', () => deleteObject(ref(other, path))],
  ];
  for (const [what, request] of cases) {
    await assert.rejects(request(), (error) => {
      assert.equal(error.code, 'storage/unauthorized', `${what}: ${error.message}`);
      return true;
    });
  }
  // Listing is outside what the server serves.
  await assert.rejects(list(ref(storage, 'organizations/org1')), { code: 'storage/unknown', status: 404 });
  const file = createHash('sha256').update(`other-bucket.appspot.com\n${path}`).digest('hex');
  assert.ok(!readdirSync(join(server.settings.dataDir, 'storage', 'objects')).some((name) => name.startsWith(file)));
  assert.equal(await decoded(ref(storage, path)), 'in the served bucket');
});

test('a cancelled upload leaves its bytes in staging only until the next start', async () => {
  const object = ref(storage, `organizations/org1/posts/${alice}/${randomUUID()}-cancelled.bin`);
  const task = uploadBytesResumable(object, new Uint8Array(700_000));
  task.on('state_changed', (snapshot) => { if (snapshot.bytesTransferred > 0) task.cancel(); });
  await assert.rejects(task, { code: 'storage/canceled' });
  assert.notDeepEqual(readdirSync(stagingOf(server)), [], 'the server still holds the first chunk');
  await server.restart();
  assert.deepEqual(readdirSync(stagingOf(server)), []);
  await assert.rejects(getBytes(object), { code: 'storage/object-not-found' });
});

// A tmpfs of 8 MB as the data directory of a server of its own, sharing the members.
const disk = mountSmallDisk(8);
describe('a full disk', { skip: disk.skip }, () => {
  let small;
  let client;
  before(async () => {
    small = await startServer({ authPort: auth.port, projectId, database: server.settings.database, dataDir: join(disk.dir, 'data') });
    client = await clientFor('alice', small);
  });
  after(async () => {
    if (client) await deleteApp(client.app);
    await small?.stop();
    disk.unmount();
  });

  test('every write fails with the SDK\'s quota error, keeps what was stored, and works again once there is room', async () => {
    const kept = ref(client.storage, `organizations/org1/posts/${alice}/${randomUUID()}-kept.txt`);
    const fresh = ref(client.storage, `organizations/org1/posts/${alice}/${randomUUID()}-new.txt`);
    await uploadBytes(kept, text('sixteen bytes!!!'), { contentType: 'text/plain', customMetadata: { version: '1' } });
    const stored = versionOf(await getMetadata(kept));
    const chunked = new Uint8Array(300 * 1024).map((_, i) => i % 251);
    const writes = [
      ['a new object', () => uploadBytes(fresh, text('0123456789abcdef'))],
      ['a new version of a stored object', () => uploadBytes(kept, text('replaced bytes!!'))],
      ['a new version in chunks', () => uploadBytesResumable(kept, chunked)],
      ['a metadata change', () => updateMetadata(kept, { customMetadata: { version: '2' } })],
    ];
    disk.fill();
    // The SDK reports a 402 at once with its own words for a bucket without room (a 5xx it would retry
    // for minutes); the reply's body says what happened.
    for (const [what, write] of writes) {
      await assert.rejects(write(), (error) => {
        assert.equal(error.code, 'storage/quota-exceeded', `${what}: ${error.message}`);
        assert.equal(error.status, 402, what);
        return true;
      });
      assert.deepEqual(versionOf(await getMetadata(kept)), stored, `${what}: the stored metadata`);
      assert.equal(await decoded(kept), 'sixteen bytes!!!', `${what}: the stored bytes`);
      assert.deepEqual(readdirSync(stagingOf(small)), [], `${what}: staging`);
    }
    await assert.rejects(getBytes(fresh), { code: 'storage/object-not-found' });
    const token = await getAuth(client.app).currentUser.getIdToken();
    const reply = await fetch(`${small.storage}/v0/b/${small.settings.storage.bucket}/o/${encodeURIComponent(kept.fullPath)}`, {
      method: 'PATCH', headers: { Authorization: `Firebase ${token}`, 'Content-Type': 'application/json' }, body: '{"cacheControl":"no-store"}',
    });
    assert.equal(reply.status, 402);
    assert.match((await reply.json()).error.message, /^The storage disk is full: the metadata was not changed\./);

    disk.free();
    for (const [what, write] of writes) await assert.doesNotReject(write(), what);
    assert.equal(await decoded(fresh), '0123456789abcdef');
    assert.deepEqual(new Uint8Array(await getBytes(kept)), chunked);
    assert.deepEqual((await getMetadata(kept)).customMetadata, { version: '2' });
    assert.deepEqual(readdirSync(stagingOf(small)), []);
    await small.restart();
    assert.deepEqual(new Uint8Array(await getBytes(kept)), chunked, 'after a restart');
  });

  test('a generated picture that cannot be kept answers 507, and one that can is served', async () => {
    const generate = (prompt) => fetch(`${small.ai}/replicate/flux`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ prompt, signature: small.settings.ai.signature }),
    });
    disk.fill();
    const refused = await generate('a lighthouse on a full disk');
    assert.equal(refused.status, 507);
    assert.match((await refused.json()).error, /disk is full/);
    disk.free();
    const kept = await generate('a lighthouse with room');
    assert.equal(kept.status, 200);
    const picture = await fetch((await kept.json()).data[0].replace('localhost', '127.0.0.1'));
    assert.match(await picture.text(), /^<svg /);
  });
});

describe('refusals', () => {
  const refused = async (path, data = new Uint8Array([1, 2, 3])) => {
    await assert.rejects(uploadBytes(ref(storage, path), data), (error) => {
      assert.equal(error.code, 'storage/unauthorized', `${path}: ${error.message}`);
      return true;
    });
  };

  test('another user\'s posts folder, another organization, an unknown folder', async () => {
    await refused(`organizations/org1/posts/${bob}/${randomUUID()}-x.jpg`);
    await refused(`organizations/org2/posts/${alice}/${randomUUID()}-x.jpg`);
    await refused(`organizations/org2/organizationIcons/${randomUUID()}-logo.png`);
    await refused(`somewhere/${randomUUID()}-x.jpg`);
  });

  test('a body over 100 MB is refused before its bytes are sent', async () => {
    const big = new Uint8Array(100 * 1024 * 1024 + 1);
    const task = uploadBytesResumable(ref(storage, `organizations/org1/posts/${alice}/${randomUUID()}-big.mp4`), big);
    await assert.rejects(task, { code: 'storage/unauthorized' });
    assert.ok(task.snapshot.bytesTransferred === 0);
  });

  test('without a login nothing can be written or read without a token', async () => {
    const path = `organizations/org1/posts/${alice}/${randomUUID()}-note.txt`;
    await uploadBytes(ref(storage, path), new TextEncoder().encode('kept'));
    // The last test that writes: the rest of the file runs signed out.
    await signOut(getAuth(app));
    await refused(`organizations/org1/posts/${alice}/${randomUUID()}-x.jpg`);
    await assert.rejects(getBytes(ref(storage, path)), { code: 'storage/unauthorized' });
  });
});

test('CORS answers the upload headers for loopback pages', async () => {
  const response = await fetch(`${server.storage}/v0/b/${server.settings.storage.bucket}/o`, {
    method: 'OPTIONS',
    headers: { Origin: 'http://localhost:5173', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,x-goog-upload-protocol' },
  });
  assert.equal(response.headers.get('access-control-allow-origin'), 'http://localhost:5173');
  assert.match(response.headers.get('access-control-allow-headers'), /X-Goog-Upload-Protocol/);
  assert.match(response.headers.get('access-control-expose-headers'), /X-Goog-Upload-URL/);
});
