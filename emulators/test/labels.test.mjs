import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, join, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

// Owner makes channels; Member joins the organization but owns none; Outsider belongs elsewhere.
let owner, member, outsider, org;
before(async () => {
  owner = await newUser("Owner");
  member = await newUser("Member");
  outsider = await newUser("Outsider");
  org = await newOrganization(owner, "Channels");
  await newOrganization(outsider, "Elsewhere");
  await join(owner, member, org);
});

const upsert = (user, label) => user.call("labels", { actionType: "UPSERT_LABEL", label });
const remove = (user, labelId, uid = user.uid) => user.call("labels", { actionType: "DELETE_LABEL", uid, labelId });
const channelsOf = async (user) =>
  (await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" })).labels;

test("a saved channel gets an id and the caller as owner, and an update keeps what it does not name", async () => {
  const saved = await upsert(owner, {
    name: "Design", description: "d", visibility: "organization", organizationId: org, ownerId: "someone-else",
    members: [owner.uid], template: "", period: 7,
  });
  assert.ok(saved.id);
  assert.equal(saved.ownerId, owner.uid, "the owner is the caller, whatever the client says");
  const changed = await upsert(owner, { id: saved.id, emoji: "🎨" });
  assert.deepEqual([changed.name, changed.period, changed.emoji, changed.ownerId], ["Design", 7, "🎨", owner.uid]);
  assert.ok((await channelsOf(member)).some((l) => l.id === saved.id && l.emoji === "🎨"));
});

test("delete is refused to anyone neither owner nor member of the channel, and allowed to a member", async () => {
  const open = await upsert(owner, { name: "Open", visibility: "organization", organizationId: org, members: [owner.uid] });
  const shared = await upsert(owner, { name: "Shared", visibility: "private", organizationId: org, members: [owner.uid, member.uid] });
  const cases = [
    ["organization member, not a channel member", member, open.id, "functions/permission-denied"],
    ["another organization's user", outsider, open.id, "functions/permission-denied"],
    ["a uid not one's own", member, shared.id, "functions/permission-denied", owner.uid],
    ["a built-in channel", owner, "daily-update", "functions/invalid-argument"],
    ["a missing channel", owner, "no-such-channel", "functions/not-found"],
  ];
  for (const [name, user, id, code, uid] of cases) {
    assert.equal((await errorOf(remove(user, id, uid))).code, code, name);
  }
  assert.ok((await channelsOf(owner)).some((l) => l.id === open.id), "a refused delete leaves the channel");
  assert.deepEqual(await remove(member, shared.id), { success: true });
  assert.deepEqual(await remove(owner, open.id), { success: true });
  const left = (await channelsOf(owner)).map((l) => l.id);
  assert.ok(!left.includes(open.id) && !left.includes(shared.id));
});

test("a private channel cannot be changed by an organization member outside it, nor created in a foreign organization", async () => {
  const secret = await upsert(owner, { name: "Secret", visibility: "private", organizationId: org, members: [owner.uid] });
  assert.equal((await errorOf(upsert(member, { id: secret.id, name: "taken" }))).code, "functions/permission-denied");
  assert.equal((await errorOf(upsert(outsider, { name: "x", organizationId: org }))).code, "functions/permission-denied");
  assert.equal((await errorOf(upsert(owner, { name: "x", organizationId: org, visibility: "public" }))).code, "functions/invalid-argument");
});
