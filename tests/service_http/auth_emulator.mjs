// Runs the real Auth emulator on a free loopback port for the storage tests, from the one
// firebase-tools installation the local service uses (`emulators/service.sh packages` installs it).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { freePort } from './server.mjs';

const firebaseCli = resolve(import.meta.dirname, '../../emulators/node_modules/.bin/firebase');

export async function startAuthEmulator(projectId) {
  if (!existsSync(firebaseCli)) throw new Error(`${firebaseCli} is missing: run emulators/service.sh packages first`);
  const dir = mkdtempSync(join(tmpdir(), 'auth-emulator-'));
  const port = await freePort();
  writeFileSync(join(dir, 'firebase.json'), JSON.stringify({
    emulators: { auth: { host: '127.0.0.1', port }, ui: { enabled: false }, hub: { host: '127.0.0.1', port: await freePort() },
      logging: { host: '127.0.0.1', port: await freePort() } },
  }));
  const output = [];
  const child = spawn(firebaseCli, ['emulators:start', '--only', 'auth', '--project', projectId], {
    cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], detached: true,
    // A temporary folder of its own: the CLI keeps its hub locator there, named after the project.
    env: { ...process.env, HOME: dir, TMPDIR: dir, FIREBASE_CLI_DISABLE_UPDATE_CHECK: 'true' },
  });
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  for (let attempt = 0; ; attempt += 1) {
    if (child.exitCode !== null || attempt > 600) {
      throw new Error(`Auth emulator did not start:\n${output.join('')}`);
    }
    if (output.join('').includes('All emulators ready')) break;
    await sleep(100);
  }
  return {
    port,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once('exit', done));
        process.kill(-child.pid, 'SIGINT');  // the CLI and the emulator it forks
        await Promise.race([exited, sleep(10000)]);
        if (child.exitCode === null) process.kill(-child.pid, 'SIGKILL');
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
