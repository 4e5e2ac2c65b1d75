// The service on a small filesystem of its own that fills up: it keeps running, reads keep working,
// writes and sign-ups fail saying the disk is full, work again once there is room, and nothing
// stored before is lost. It stops the suite's service and starts its own on a tmpfs, so it runs
// alone, after the other files, as root (mount).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { randomUUID } from "node:crypto";
import { createUserWithEmailAndPassword, signInWithEmailAndPassword } from "firebase/auth";
import {
  settings,
  newClient,
  newUser,
  newOrganization,
  createEntry,
  signInAgain,
  errorOf,
  closeAll,
} from "../helpers.mjs";

const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..", "service.sh");
const suiteDataDir = process.env.OSTRELLE_DATA_DIR;
const root = process.getuid?.() === 0;

function serviceSh(command) {
  return spawnSync(service, [command], { encoding: "utf8", env: process.env });
}

// Fills the filesystem to the last byte; the file is removed to free it again.
function fill(file) {
  const fd = fs.openSync(file, "w");
  for (const size of [1 << 20, 1 << 12, 1]) {
    const chunk = Buffer.alloc(size, 1);
    try {
      for (;;) fs.writeSync(fd, chunk);
    } catch (error) {
      if (error.code !== "ENOSPC") throw error;
    }
  }
  fs.closeSync(fd);
}

// A call after a pause may meet a connection the emulator closed while idle (Node's fetch pool):
// it fails before reaching the emulator, so it is sent again.
async function retried(fn) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await fn();
    } catch (error) {
      const network = ["auth/network-request-failed", "functions/internal"].includes(error.code);
      if (!network || attempt === 3) throw error;
    }
  }
}

const big = (text) => ({
  type: "doc",
  content: [{ type: "paragraph", content: [{ type: "text", text: text + " " + "x".repeat(200_000) }] }],
});

test(
  "a full disk: the service keeps running, reads work, writes say so and work again once there is room",
  {
    skip: !root && "mounting a small filesystem needs root",
    timeout: 900_000,
  },
  async (t) => {
    const mount = fs.mkdtempSync(path.join(os.tmpdir(), "ostrelle-full-"));
    execFileSync(service, ["stop"], { stdio: "inherit" });
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=48m,mode=0700", "tmpfs", mount]);
    process.env.OSTRELLE_DATA_DIR = path.join(mount, "service");
    t.after(async () => {
      await closeAll();
      spawnSync(service, ["stop"], { stdio: "inherit", env: process.env });
      if (process.env.KEEP_LOG) spawnSync("cp", ["-r", path.join(mount, "service", "run"), process.env.KEEP_LOG]);
      spawnSync("umount", [mount]);
      fs.rmSync(mount, { recursive: true, force: true });
      if (suiteDataDir === undefined) delete process.env.OSTRELLE_DATA_DIR;
      else process.env.OSTRELLE_DATA_DIR = suiteDataDir;
      execFileSync(service, ["start"], { stdio: "inherit", env: process.env });
    });
    execFileSync(service, ["start"], { stdio: "inherit", env: process.env });

    const owner = await newUser("Before full");
    const organization = await newOrganization(owner, "Full disk");
    const kept = await createEntry(owner, organization, { title: "stored before the disk filled" });
    const filler = path.join(mount, "filler");
    fill(filler);

    // Reads, by a known user: the call's user row needs no write.
    const reader = await signInAgain(owner);
    const init = await reader.call("dailyInit", {
      type: "INIT_APP",
      setOrganizationId: organization,
      appName: "ostrelle",
    });
    assert.deepEqual(
      init.posts.map((p) => p.id),
      [kept.id],
    );

    // SQLite may still have room in its write-ahead log, so writes go on until one meets the full disk;
    // each one answered as done must be stored.
    const answered = [];
    let refusal = null;
    for (let i = 0; i < 100 && !refusal; i++) {
      try {
        answered.push((await createEntry(owner, organization, { title: `while full ${i}`, content: big(`n${i}`) })).id);
      } catch (error) {
        refusal = error;
      }
    }
    assert.ok(refusal, "no write met the full disk");
    assert.equal(refusal.code, "functions/resource-exhausted");
    assert.match(refusal.message, new RegExp(`disk holding ${process.env.OSTRELLE_DATA_DIR}.* is full`));

    const newcomer = { email: `full-${randomUUID()}@test.local`, password: "password-" + randomUUID() };
    const signUp = await errorOf(createUserWithEmailAndPassword(newClient().auth, newcomer.email, newcomer.password));
    assert.equal(signUp.code, "auth/resource-exhausted");
    assert.match(signUp.message, /disk holding .* is full/);
    assert.equal(serviceSh("status").status, 0, "the service stopped on a full disk");

    // Room again: the same processes write.
    fs.rmSync(filler);
    const later = await retried(() => createEntry(owner, organization, { title: "after space came back" }));
    assert.equal(
      (await errorOf(signInWithEmailAndPassword(newClient().auth, newcomer.email, newcomer.password))).code,
      "auth/user-not-found",
      "a sign-up answered as failed left an account",
    );
    const latecomer = await retried(() => newUser("After full"));

    // A stop whose accounts cannot be written says so: an account made past the keeper (as the admin
    // SDK does) while the disk is full.
    fill(filler);
    const direct = await fetch(
      `http://${settings.host}:${settings.ports.authEmulator}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local`,
      {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ email: `direct-${randomUUID()}@test.local`, password: "password-direct" }),
      },
    );
    assert.equal(direct.status, 200);
    const stop = serviceSh("stop");
    assert.notEqual(stop.status, 0, `stop said:\n${stop.stdout}${stop.stderr}`);
    assert.match(stop.stderr, /accounts could not be written: RESOURCE_EXHAUSTED : the disk holding .* is full/);
    fs.rmSync(filler);

    // Everything answered as done is there after a start.
    execFileSync(service, ["start"], { stdio: "inherit", env: process.env });
    for (const user of [owner, latecomer]) {
      const again = await retried(() => signInAgain(user));
      assert.equal(again.auth.currentUser.uid, user.uid);
    }
    const back = await retried(() => signInAgain(owner));
    const { widgets } = await retried(() =>
      back.call("dailyInit", {
        type: "FETCH_DATA",
        setOrganizationId: organization,
        widgets: [kept.id, later.id, ...answered],
        workspaces: [],
      }),
    );
    assert.deepEqual(
      widgets.map((w) => w.exists),
      widgets.map(() => true),
    );
  },
);
