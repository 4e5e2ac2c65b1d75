// Stops and starts the whole service, so it runs on its own after the other files. A start waits
// for the emulators to answer, which on a loaded two-core machine takes a minute, so the limits
// leave room for several starts in one case.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { settings, newUser, newOrganization, createEntry, signInAgain, databaseFile, closeAll } from "../helpers.mjs";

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

async function searchTitles(key, q) {
  const query = new URLSearchParams({ q, query_by: "title" });
  const reply = await fetch(
    `http://${settings.host}:${settings.ports.search}/collections/widget/documents/search?${query}`,
    {
      headers: { "X-TYPESENSE-API-KEY": key },
    },
  );
  assert.equal(reply.status, 200);
  return (await reply.json()).hits.map((h) => h.document.title);
}

test(
  "an entry written while the search server is down is stored, the failure logged, and indexed by its next write",
  { timeout: 600_000 },
  async () => {
    const user = await newUser("Writer");
    const organization = await newOrganization(user, "Index down");
    const serverBin = process.env.OSTRELLE_SERVER_BIN;
    assert.ok(
      serverBin && fs.existsSync(serverBin),
      "OSTRELLE_SERVER_BIN must name the built server (suite 30 builds it)",
    );

    execFileSync(service, ["stop"], { stdio: "inherit" });
    // No server binary: the emulators run, the search server does not.
    execFileSync(service, ["start"], {
      stdio: "inherit",
      env: { ...process.env, OSTRELLE_SERVER_BIN: "/nonexistent/ostrelle-server" },
    });
    let writer = await signInAfterRestart(user);
    const entry = await createEntry(writer, organization, { title: "written blind" });
    const { widgets } = await writer.call("dailyInit", {
      type: "FETCH_DATA",
      setOrganizationId: organization,
      widgets: [entry.id],
      workspaces: [],
    });
    assert.equal(widgets[0].exists, true);
    assert.equal(widgets[0].data.title, "written blind");
    const log = fs.readFileSync(path.join(path.dirname(databaseFile()), "run", "emulators.log"), "utf8");
    assert.match(log, new RegExp(`search index not updated for ${entry.id}`));
    assert.doesNotMatch(log, new RegExp(settings.search.adminKey), "the admin key must not be logged");

    execFileSync(service, ["stop"], { stdio: "inherit" });
    execFileSync(service, ["start"], { stdio: "inherit" });
    writer = await signInAfterRestart(user);
    const reply = await writer.call("dailyInit", {
      type: "INIT_APP",
      setOrganizationId: organization,
      appName: "ostrelle",
    });
    const key = reply.search.searchToken.publicToken;
    assert.deepEqual(await searchTitles(key, "blind"), []);
    await writer.call("dailyCreate", { id: entry.id, organizationId: organization, title: "written blind, seen now" });
    assert.deepEqual(await searchTitles(key, "blind"), ["written blind, seen now"]);
  },
);
