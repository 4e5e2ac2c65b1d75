// A burst of calls right after a start: every call is answered, nothing is lost, and the emulator
// keeps a bounded number of workers. It starts the service itself, so it runs after the other files.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { newUser, newOrganization, createEntry, closeAll } from "../helpers.mjs";
import { commentBurst, serviceProcesses, triggerCount } from "../burst.mjs";

after(closeAll);

const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..", "service.sh");
const BURST = 50;

test("fifty comments sent at once right after a start are all stored and counted", { timeout: 540_000 }, async () => {
  execFileSync(service, ["stop"], { stdio: "inherit" });
  execFileSync(service, ["start"], { stdio: "inherit" });
  // Nothing has called dailyReactions yet, so the burst meets it unloaded.
  const user = await newUser("Burst");
  const organization = await newOrganization(user);
  const entry = await createEntry(user, organization);

  const outcomes = await commentBurst(user, entry.id, BURST);
  const failures = outcomes.filter((outcome) => outcome.status === "rejected").map((outcome) => outcome.reason.code);
  assert.deepEqual(failures, []);

  const { widgets } = await user.call("dailyInit", {
    type: "FETCH_DATA",
    setOrganizationId: organization,
    widgets: [entry.id],
  });
  assert.equal(widgets[0].data.commentsCount, BURST);
  const comments = await user.call("dailyReactions", { actionType: "FETCH_COMMENTS", resourceId: entry.id });
  assert.equal(comments.length, BURST);

  const workers = serviceProcesses().filter((process) => process.worker).length;
  const callables = await triggerCount();
  assert.ok(workers <= callables, `${workers} functions workers for ${callables} callables`);
});
