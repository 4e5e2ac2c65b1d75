// Stops and starts the whole service, so it runs on its own after the other files.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { newUser, newOrganization, createEntry, signInAgain, closeAll } from "../helpers.mjs";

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

test("accounts, organizations, entries and the active choice survive a restart", { timeout: 180_000 }, async () => {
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
  assert.deepEqual(reply.posts.map((p) => [p.id, p.title, p.contentAsString]), [[entry.id, "kept", "Hello"]]);
  assert.deepEqual(reply.organizations.map((o) => o.id).sort(), [first, second].sort());
});
