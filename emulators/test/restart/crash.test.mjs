// Crashes of the service's processes, and service.sh bringing the service back. Each case kills
// processes with SIGKILL, so this file runs alone, after the other files.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { newUser, newOrganization, createEntry, signInAgain, databaseFile, closeAll } from "../helpers.mjs";

after(closeAll);

const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..", "service.sh");
const run = () => path.join(path.dirname(databaseFile()), "run");
const PARTS = ["emulators", "accounts", "server", "remotes"];

function leaderOf(part) {
  return Number(fs.readFileSync(path.join(run(), `${part}.pid`), "utf8").trim());
}

function groupOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return fields[0] === "Z" ? null : Number(fields[2]);
  } catch {
    return null;
  }
}

function membersOf(group) {
  return fs
    .readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name) && groupOf(name) === group)
    .map(Number);
}

function start() {
  const result = spawnSync(service, ["start"], { encoding: "utf8" });
  assert.equal(result.status, 0, `service.sh start failed:\n${result.stdout}\n${result.stderr}`);
  return result.stdout;
}

function status() {
  return spawnSync(service, ["status"], { encoding: "utf8" }).status;
}

// Sign-in and calls right after a restart may meet a pooled connection of the old process.
async function retried(fn) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await fn();
    } catch (error) {
      const transient = ["auth/network-request-failed", "functions/internal", "functions/unavailable"];
      if (!transient.includes(error.code) || attempt === 5) throw error;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

test(
  "an account and its entry, once answered, survive SIGKILL of every process of the service",
  { timeout: 600_000 },
  async () => {
    const user = await newUser("Crash survivor");
    const organization = await newOrganization(user, "Killed");
    const entry = await createEntry(user, organization, { title: "kept through a crash" });
    for (const part of PARTS) {
      for (const pid of membersOf(leaderOf(part))) process.kill(pid, "SIGKILL");
    }
    start();
    const again = await retried(() => signInAgain(user));
    assert.equal(again.auth.currentUser.uid, user.uid);
    const { widgets } = await retried(() =>
      again.call("dailyInit", {
        type: "FETCH_DATA",
        setOrganizationId: organization,
        widgets: [entry.id],
        workspaces: [],
      }),
    );
    assert.equal(widgets[0].data.title, "kept through a crash");
  },
);

const CRASHES = [
  { part: "server", what: "the storage/AI/search server" },
  { part: "emulators", what: "the Auth and Functions emulators (their workers stay behind)" },
  { part: "accounts", what: "the accounts keeper" },
  { part: "remotes", what: "the remote stand-ins" },
];

for (const { part, what } of CRASHES) {
  test(
    `after SIGKILL of ${what}, start brings back only that part, with the last run's log kept`,
    { timeout: 600_000 },
    async () => {
      // A call loads a functions worker, so the emulators' group holds more than its leader.
      const user = await newUser("Before " + part);
      await newOrganization(user);
      const leaders = Object.fromEntries(PARTS.map((p) => [p, leaderOf(p)]));
      const group = membersOf(leaders[part]);
      const log = path.join(run(), `${part}.log`);
      const before = fs.readFileSync(log, "utf8");
      process.kill(leaders[part], "SIGKILL");
      assert.notEqual(status(), 0, "status says running with a part dead");

      const said = start();
      assert.doesNotMatch(said, /already running/);
      assert.equal(status(), 0);
      for (const other of PARTS) {
        // The keeper saves what the emulators hold, so it starts again with them.
        if (other === part || (part === "emulators" && other === "accounts")) continue;
        assert.equal(leaderOf(other), leaders[other], `${other} was restarted though it ran`);
      }
      assert.notEqual(leaderOf(part), leaders[part]);
      assert.deepEqual(
        group.filter((pid) => groupOf(pid) === leaders[part]),
        [],
        "processes of the dead part outlived it",
      );
      assert.equal(fs.readFileSync(`${log}.1`, "utf8").slice(0, before.length), before);

      const again = await retried(() => signInAgain(user));
      await retried(() => again.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" }));
    },
  );
}

test("a pid file naming a process that is not the part's counts as stopped", { timeout: 600_000 }, async () => {
  const leader = leaderOf("remotes");
  process.kill(leader, "SIGKILL");
  // This test's own pid: alive, but no session leader of its own, as a reused pid would be.
  fs.writeFileSync(path.join(run(), "remotes.pid"), `${process.pid}\n`);
  start();
  assert.notEqual(leaderOf("remotes"), process.pid);
  assert.equal(status(), 0);
});

test("stop ends every process of the service, the functions workers too", { timeout: 600_000 }, async () => {
  const user = await newUser("Stopper");
  await newOrganization(user);
  const groups = PARTS.map(leaderOf);
  assert.ok(membersOf(groups[0]).length > 2, "no functions worker was running");
  execFileSync(service, ["stop"], { stdio: "inherit" });
  for (const group of groups) assert.deepEqual(membersOf(group), []);
  execFileSync(service, ["start"], { stdio: "inherit" });
});
