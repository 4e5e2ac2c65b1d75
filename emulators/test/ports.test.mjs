import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { settings, databaseFile } from "./helpers.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const committed = JSON.parse(fs.readFileSync(path.join(here, "..", "settings.json"), "utf8"));

test("the tests' service answers on ports of its own, none of those a service started by make run holds", async () => {
  assert.deepEqual(Object.keys(settings.ports).sort(), Object.keys(committed.ports).sort());
  for (const [name, port] of Object.entries(committed.ports)) {
    assert.notEqual(settings.ports[name], port, `the ${name} port is the committed one`);
  }
  const auth = await fetch(`http://${settings.host}:${settings.ports.auth}/`);
  assert.equal(auth.status, 200);
  const search = await fetch(`http://${settings.host}:${settings.ports.search}/health`);
  assert.deepEqual(await search.json(), { ok: true });
});

test("the web app's address and its redirect addresses follow the web app's port", () => {
  for (const each of [committed, settings]) {
    const webApp = new URL(each.integrations.webAppUrl);
    assert.equal(`${webApp.hostname}:${webApp.port}`, `${each.host}:${each.ports.webApp}`);
    for (const address of each.microsoft.redirectUris) {
      assert.equal(new URL(address).port, String(each.ports.webApp), address);
    }
  }
  // Other addresses of the settings are left as they were.
  assert.deepEqual(settings.integrations.returnOrigins, committed.integrations.returnOrigins);
  assert.equal(settings.slack.authorizeUrl, committed.slack.authorizeUrl);
});

// The Firebase emulators' defaults; an emulator started elsewhere with its defaults takes these, and
// the hub, logging, hosting, Eventarc and Cloud Tasks emulators look upward from theirs for a free one.
const FIREBASE_DEFAULTS = {
  ui: 4000,
  hub: 4400,
  logging: 4500,
  hosting: 5000,
  functions: 5001,
  apphosting: 5002,
  firestore: 8080,
  pubsub: 8085,
  database: 9000,
  auth: 9099,
  storage: 9199,
  eventarc: 9299,
  dataconnect: 9399,
  tasks: 9499,
};
const SEARCHING = new Set(["ui", "hub", "logging", "hosting", "apphosting", "eventarc", "tasks"]);

test("the committed ports are distinct, and the service's own stay clear of the emulators' defaults", () => {
  const values = Object.values(committed.ports);
  assert.equal(new Set(values).size, values.length, "two settings name one port");
  // Kept where they were: the Auth port is the one the client and the pages' policy name, storage's
  // is in every stored download address, and functions' is no emulator's own default.
  const kept = { auth: 9099, storage: 9199, functions: 5005 };
  for (const [name, port] of Object.entries(committed.ports)) {
    if (kept[name] === port) continue;
    for (const [emulator, start] of Object.entries(FIREBASE_DEFAULTS)) {
      const top = SEARCHING.has(emulator) ? start + 20 : start;
      assert.ok(port < start || port > top, `ports.${name} (${port}) meets ${emulator}'s default ${start}`);
    }
  }
});

// pid -> [ports it listens on], from /proc.
function listeningPorts() {
  const byInode = new Map();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    for (const line of fs.readFileSync(table, "utf8").split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f[3] === "0A") byInode.set(f[9], parseInt(f[1].split(":").pop(), 16));
    }
  }
  return (pid) => {
    const ports = [];
    let fds = [];
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`);
    } catch {
      return ports;
    }
    for (const fd of fds) {
      let link = "";
      try {
        link = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch {
        continue;
      }
      const inode = /^socket:\[(\d+)\]$/.exec(link)?.[1];
      if (inode && byInode.has(inode)) ports.push(byInode.get(inode));
    }
    return ports;
  };
}

function groupOf(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
}

test("every port a process of the service listens on is one the settings name", () => {
  const run = path.join(path.dirname(databaseFile()), "run");
  const leaders = fs
    .readdirSync(run)
    .filter((name) => name.endsWith(".pid"))
    .map((name) => Number(fs.readFileSync(path.join(run, name), "utf8").trim()));
  assert.ok(leaders.includes(Number(fs.readFileSync(path.join(run, "emulators.pid"), "utf8").trim())));
  const portsOf = listeningPorts();
  const named = new Map(Object.entries(settings.ports).map(([name, port]) => [port, name]));
  const seen = new Set();
  for (const entry of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    let group;
    try {
      group = groupOf(entry);
    } catch {
      continue;
    }
    if (!leaders.includes(group)) continue;
    for (const port of portsOf(entry)) {
      assert.ok(named.has(port), `process ${entry} listens on ${port}, which no setting names`);
      seen.add(named.get(port));
    }
  }
  for (const name of [
    "auth",
    "authEmulator",
    "functions",
    "hub",
    "logging",
    "tasks",
    "eventarc",
    "remotes",
    "webApp",
  ]) {
    assert.ok(seen.has(name), `nothing of the service listens on ports.${name}`);
  }
});
