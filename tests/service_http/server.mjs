// Starts the real service server on free loopback ports with a fresh data directory and settings,
// and stops it again. A server that does not come up fails the test with its own output.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const repo = resolve(import.meta.dirname, '../..');
export const serverBinary =
  process.env.SERVICE_SERVER ?? join(repo, 'build/asan/emulators/server/ostrelle-server');
export const chunkTool = process.env.MAKE_TEST_CHUNK ?? join(repo, 'build/asan/tests/service_server/make_test_chunk');

export async function freePort() {
  return new Promise((done, fail) => {
    const probe = net.createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

async function waitForPort(port, child, output) {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    if (child.exitCode !== null) throw new Error(`service server exited early:\n${output.join('')}`);
    const open = await new Promise((done) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); done(true); });
      socket.once('error', () => done(false));
    });
    if (open) return;
    await sleep(100);
  }
  throw new Error(`service server did not listen on ${port}:\n${output.join('')}`);
}

// options.authPort: the Auth emulator to confirm tokens with (0: claims only).
// options.database: the member database.
// options.speechEngine: 'describing' (default, deterministic) or 'pocketsphinx'.
// options.speechDecoders, options.replySeconds: the transcriber pool's size (2) and its reply limit.
// options.signature: the AI access value; options.binary: the server program to run.
// options.dataDir: the data directory (default: a fresh one beside the settings).
export async function startServer(options = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'service-http-'));
  // The emulators' settings layout, with this run's ports and directories.
  const settings = {
    projectId: options.projectId ?? 'demo-ostrelle',
    host: '127.0.0.1',
    ports: { storage: await freePort(), ai: await freePort(), search: await freePort(), auth: options.authPort ?? 0 },
    storage: { bucket: 'demo-ostrelle.appspot.com' },
    // The test settings: the local AI honours its [[tool NAME]] markers.
    ai: { signature: options.signature ?? 'test-signa', toolMarkers: true },
    search: { parentKey: 'search-parent-key-for-tests', adminKey: 'search-admin-key-for-tests' },
    // Two decoders: each loads its speech model before the server listens.
    speech: {
      engine: options.speechEngine ?? 'describing',
      decoders: options.speechDecoders ?? 2,
      ...(options.replySeconds === undefined ? {} : { replySeconds: options.replySeconds }),
    },
    database: options.database ?? join(dir, 'members.sqlite'),
    dataDir: options.dataDir ?? join(dir, 'data'),
  };
  writeFileSync(join(dir, 'settings.json'), JSON.stringify(settings));
  const output = [];
  const binary = options.binary ?? serverBinary;
  let child = await launch(binary, join(dir, 'settings.json'), settings, output);
  const stopChild = async () => {
    if (child.exitCode !== null) return child.exitCode;
    const exited = new Promise((done) => child.once('exit', done));
    child.kill('SIGTERM');
    await exited;
    return child.exitCode;
  };
  return {
    settings,
    dir,
    output,
    ai: `http://127.0.0.1:${settings.ports.ai}`,
    search: `http://127.0.0.1:${settings.ports.search}`,
    storage: `http://127.0.0.1:${settings.ports.storage}`,
    // Stops and starts the server on the same settings and data directory.
    async restart() {
      await stopChild();
      child = await launch(binary, join(dir, 'settings.json'), settings, output);
    },
    async stop() {
      const code = await stopChild();
      rmSync(dir, { recursive: true, force: true });
      return code;
    },
  };
}

async function launch(binary, settingsFile, settings, output) {
  const child = spawn(binary, [`--settings=${settingsFile}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  child.once('error', (error) => output.push(`spawn failed: ${error.message}\n`));
  for (const port of [settings.ports.storage, settings.ports.ai, settings.ports.search]) {
    await waitForPort(port, child, output);
  }
  return child;
}

// Sends only a request's head (its body, if it declares one, never follows) and resolves with the
// reply's status and body once the server has answered and closed the connection: what a server
// that judges a body on its headers does, while one that waits for the body leaves this pending.
export function headOnly(port, head) {
  return new Promise((done, fail) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`${head.trimEnd()}\r\nHost: 127.0.0.1\r\n\r\n`));
    let reply = '';
    socket.on('data', (data) => { reply += data; });
    socket.once('error', fail);
    socket.once('close', () => {
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(reply)?.[1]);
      done({ status, body: reply.slice(reply.indexOf('\r\n\r\n') + 4) });
    });
  });
}
