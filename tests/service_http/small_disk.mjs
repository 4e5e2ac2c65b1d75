// A small file system of the test's own for the full-disk cases: a tmpfs mounted on a fresh folder,
// filled to its last byte by one file and given room again by removing that file. Mounting needs the
// right to mount (root, as in CI); where the system refuses it, `mountSmallDisk` says why in `skip`.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// What a refusal to mount looks like: no root, or a container without the right to mount.
const refusedMount = /permission denied|must be superuser|only root|operation not permitted/i;

export function mountSmallDisk(megabytes) {
  if (process.getuid?.() !== 0) return { skip: 'mounting a small tmpfs for the full-disk cases needs root' };
  const dir = mkdtempSync(join(tmpdir(), 'small-disk-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${megabytes}m,mode=0755`, 'tmpfs', dir], { stdio: 'pipe' });
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    const reason = String(error.stderr || error.message).trim().split('\n')[0];
    if (refusedMount.test(reason)) return { skip: `this system refuses to mount a tmpfs: ${reason}` };
    throw error;
  }
  const filler = join(dir, 'filler');
  return {
    dir,
    // Writes until the file system has no byte left, in ever smaller pieces.
    fill() {
      const file = openSync(filler, 'a');
      try {
        for (const size of [1024 * 1024, 4096, 1]) {
          const piece = Buffer.alloc(size, 0x55);
          for (;;) {
            try {
              writeSync(file, piece);
            } catch (error) {
              if (error.code !== 'ENOSPC') throw error;
              break;
            }
          }
        }
      } finally {
        closeSync(file);
      }
    },
    free() {
      rmSync(filler, { force: true });
    },
    unmount() {
      execFileSync('umount', [dir], { stdio: 'pipe' });
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
