// Stops and starts the whole service, so it runs on its own after the other files. A start waits
// for the emulators to answer, which on a loaded two-core machine takes a minute, so the limits
// leave room for several starts in one case.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import util from "node:util";
import fs from "node:fs";
import path from "node:path";
import {
  settings,
  newUser,
  newOrganization,
  createEntry,
  signInAgain,
  databaseFile,
  closeAll,
  doc,
} from "../helpers.mjs";

after(closeAll);

// Node's fetch may hand the first request after the restart a pooled connection that the old
// emulator closed; that request fails with a network error, so the sign-in is tried again.
async function signInAfterRestart(user) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await signInAgain(user);
    } catch (error) {
      if (error.code !== "auth/network-request-failed" || attempt === 3) throw error;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..", "service.sh");

test("accounts, organizations, entries and the active choice survive a restart", { timeout: 600_000 }, async () => {
  const user = await newUser("Survivor");
  const first = await newOrganization(user, "Before restart");
  const second = await newOrganization(user, "Active before restart");
  const entry = await createEntry(user, second, { title: "kept" });
  await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: second, appName: "ostrelle" });

  execFileSync(service, ["stop"], { stdio: "inherit" });
  execFileSync(service, ["start"], { stdio: "inherit" });

  const again = await signInAfterRestart(user);
  assert.equal(again.auth.currentUser.uid, user.uid);
  const reply = await again.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  assert.equal(reply.activeOrganization.id, second);
  assert.deepEqual(
    reply.posts.map((p) => [p.id, p.title, p.contentAsString]),
    [[entry.id, "kept", "Hello"]],
  );
  assert.deepEqual(reply.organizations.map((o) => o.id).sort(), [first, second].sort());
});

const runDirectory = path.join(path.dirname(databaseFile()), "run");
const searchBase = `http://${settings.host}:${settings.ports.search}`;

async function searchTitles(key, q) {
  const query = new URLSearchParams({ q, query_by: "title" });
  const reply = await fetch(`${searchBase}/collections/widget/documents/search?${query}`, {
    headers: { "X-TYPESENSE-API-KEY": key },
  });
  assert.equal(reply.status, 200);
  return (await reply.json()).hits.map((h) => h.document.title);
}

// The index's copy of an entry (null when it has none), read with the admin key; null too while the
// server does not answer.
async function indexed(id) {
  try {
    const reply = await fetch(`${searchBase}/collections/widget/documents/${encodeURIComponent(id)}`, {
      headers: { "X-TYPESENSE-API-KEY": settings.search.adminKey },
    });
    return reply.status === 200 ? await reply.json() : null;
  } catch {
    return null;
  }
}

// Waits until the index holds exactly `expected` (id → [title, commentsCount], or null for none),
// and says what it holds when it never does.
async function untilIndexed(expected, what) {
  const read = async () =>
    Object.fromEntries(
      await Promise.all(
        Object.keys(expected).map(async (id) => {
          const document = await indexed(id);
          return [id, document && [document.title, document.commentsCount ?? 0]];
        }),
      ),
    );
  const giveUp = Date.now() + 60_000;
  let held = await read();
  while (!util.isDeepStrictEqual(held, expected) && Date.now() < giveUp) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    held = await read();
  }
  assert.deepEqual(held, expected, what);
}

function comment(user, entry, text) {
  return user.call("dailyReactions", {
    actionType: "ADD_COMMENT",
    newComment: { resourceId: entry.id, resourceType: "widget", comment: JSON.parse(doc(text)) },
  });
}

// The server as service.sh starts it, recorded in its pid file, so that `service.sh stop` ends it.
function startServerAlone() {
  const log = fs.openSync(path.join(runDirectory, "server.log"), "a");
  const child = spawn(
    process.env.OSTRELLE_SERVER_BIN,
    ["--settings", process.env.OSTRELLE_SETTINGS, "--data-dir", path.dirname(databaseFile())],
    { detached: true, stdio: ["ignore", log, log] },
  );
  child.unref();
  fs.closeSync(log);
  fs.writeFileSync(path.join(runDirectory, "server.pid"), `${child.pid}\n`);
}

function killServer() {
  const pid = Number(fs.readFileSync(path.join(runDirectory, "server.pid"), "utf8").trim());
  process.kill(pid, "SIGKILL");
}

// Entries and comments written, changed and removed while the search server is away; `away` is
// when it goes and `back` brings it back.
async function writeWhileAway(user, organization, away, back) {
  const kept = await createEntry(user, organization, { title: "kept before" });
  const doomed = await createEntry(user, organization, { title: "doomed before" });
  await comment(user, kept, "one");
  await untilIndexed({ [kept.id]: ["kept before", 1], [doomed.id]: ["doomed before", 0] }, "indexed before");

  let writer = await away();
  const blind = [];
  for (let i = 0; i < 5; i++) blind.push(await createEntry(writer, organization, { title: `written blind ${i}` }));
  await comment(writer, blind[0], "two");
  await comment(writer, blind[0], "three");
  await comment(writer, kept, "four");
  await writer.call("dailyCreate", { id: kept.id, organizationId: organization, title: "kept and changed" });
  await writer.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [doomed.id] });
  const { widgets } = await writer.call("dailyInit", {
    type: "FETCH_DATA",
    setOrganizationId: organization,
    widgets: blind.map((entry) => entry.id),
  });
  assert.ok(widgets.every((widget) => widget.exists));

  writer = await back(writer);
  const expected = {
    [kept.id]: ["kept and changed", 2],
    [doomed.id]: null,
    ...Object.fromEntries(blind.map((entry, i) => [entry.id, [`written blind ${i}`, i === 0 ? 2 : 0]])),
  };
  await untilIndexed(expected, "every change made while the server was away reaches the index");
  const reply = await writer.call("dailyInit", {
    type: "INIT_APP",
    setOrganizationId: organization,
    appName: "ostrelle",
  });
  const key = reply.search.searchToken.publicToken;
  assert.deepEqual(
    (await searchTitles(key, "blind")).sort(),
    blind.map((_, i) => `written blind ${i}`),
  );
  assert.deepEqual(await searchTitles(key, "doomed"), []);
}

test(
  "what is written while the search server is killed reaches the index once it answers again",
  { timeout: 600_000 },
  async () => {
    const user = await newUser("Writer");
    const organization = await newOrganization(user, "Index killed");
    assert.ok(process.env.OSTRELLE_SERVER_BIN, "OSTRELLE_SERVER_BIN must name the built server (suite 30 builds it)");
    await writeWhileAway(
      user,
      organization,
      async () => {
        killServer();
        return user;
      },
      async (writer) => {
        startServerAlone();
        return writer;
      },
    );
  },
);

test(
  "what is written while the search server is down reaches the index after the whole service restarts",
  { timeout: 600_000 },
  async () => {
    const user = await newUser("Writer");
    const organization = await newOrganization(user, "Index down");
    const serverBin = process.env.OSTRELLE_SERVER_BIN;
    assert.ok(
      serverBin && fs.existsSync(serverBin),
      "OSTRELLE_SERVER_BIN must name the built server (suite 30 builds it)",
    );
    await writeWhileAway(
      user,
      organization,
      async () => {
        execFileSync(service, ["stop"], { stdio: "inherit" });
        // No server binary: the emulators run, the search server does not.
        execFileSync(service, ["start"], {
          stdio: "inherit",
          env: { ...process.env, OSTRELLE_SERVER_BIN: "/nonexistent/ostrelle-server" },
        });
        return signInAfterRestart(user);
      },
      async () => {
        const log = fs.readFileSync(path.join(runDirectory, "emulators.log"), "utf8");
        assert.match(log, /search index not updated for /);
        assert.doesNotMatch(log, new RegExp(settings.search.adminKey), "the admin key must not be logged");
        execFileSync(service, ["stop"], { stdio: "inherit" });
        execFileSync(service, ["start"], { stdio: "inherit" });
        const writer = await signInAfterRestart(user);
        // Any call starts the new workers' pusher.
        await writer.call("dailyInit", { type: "INIT_APP", setOrganizationId: organization, appName: "ostrelle" });
        return writer;
      },
    );
  },
);
