import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { newUser, newOrganization, createEntry, errorOf, closeAll, settings } from "./helpers.mjs";

after(closeAll);

const LIST_FIELDS = [
  "organizations",
  "posts",
  "scheduledWorkspaces",
  "labels",
  "goals",
  "collaborators",
  "notifications",
];

const init = (user, setOrganizationId = null) =>
  user.call("dailyInit", { type: "INIT_APP", setOrganizationId, appName: "ostrelle" });

// Checks a key the way the search server does: HMAC over the embedded parameters.
function openSearchKey(key) {
  const decoded = Buffer.from(key, "base64").toString("utf8");
  const digest = decoded.slice(0, 44);
  assert.equal(decoded.slice(44, 48), settings.search.parentKey.slice(0, 4));
  const params = decoded.slice(48);
  assert.equal(createHmac("sha256", settings.search.parentKey).update(params).digest("base64"), digest);
  return JSON.parse(params);
}

test("INIT_APP for a member has every field, lists empty rather than missing", async () => {
  const owner = await newUser("Owner Shape");
  const organizationId = await newOrganization(owner, "Shape Team");
  const reply = await init(owner, organizationId);

  for (const field of LIST_FIELDS) assert.ok(Array.isArray(reply[field]), `${field} is a list`);
  assert.deepEqual(
    { id: reply.activeOrganization.id, name: reply.activeOrganization.name, owners: reply.activeOrganization.owners },
    { id: organizationId, name: "Shape Team", owners: [owner.uid] },
  );
  assert.ok(Array.isArray(reply.activeOrganization.integrations));
  assert.equal(reply.organizationDailyAttributes.coreBehaviour[0].vision, "v");
  assert.deepEqual(reply.tasks.results[0].hits, []);
  assert.deepEqual(reply.dailyProfile.labelsState, {});
  assert.deepEqual(
    reply.collaborators.map((c) => [c.uid, c.displayName, c.email]),
    [[owner.uid, "Owner Shape", owner.email]],
  );
  assert.equal(typeof reply.collaboratorsIntegrations, "object");
  assert.equal(reply.ai.target, `http://127.0.0.1:${settings.ports.ai}`);
  assert.equal(reply.ai.signature, settings.ai.signature);
  assert.equal(typeof reply.prompts["base.summarize-entry-system"], "string");
  assert.equal(reply.membersActivityStats.sortedMembers.length, 1);

  const now = Math.floor(Date.now() / 1000);
  for (const [field, mustFilter] of [
    ["search", "permissions:=organization"],
    ["aiChatSearch", "ownerId:="],
  ]) {
    const { publicToken, expiresAt } = reply[field].searchToken;
    const params = openSearchKey(publicToken);
    assert.equal(params.expires_at, expiresAt);
    assert.ok(expiresAt > now && expiresAt <= now + settings.search.keyLifetimeSeconds + 5);
    assert.ok(params.filter_by.includes(`organizationId:=\`${organizationId}\``), params.filter_by);
    assert.ok(params.filter_by.includes(mustFilter), params.filter_by);
    assert.ok(params.filter_by.includes(owner.uid), params.filter_by);
  }
});

test("INIT_APP for a user without organization answers with empty lists", async () => {
  const loner = await newUser("Loner");
  const reply = await init(loner);
  assert.equal(reply.activeOrganization, null);
  for (const field of LIST_FIELDS) assert.deepEqual(reply[field], [], field);
});

test("the chosen organization is remembered; a null id answers for it", async () => {
  const user = await newUser("Switcher");
  const first = await newOrganization(user, "First");
  const second = await newOrganization(user, "Second");
  assert.equal((await init(user, second)).activeOrganization.id, second);
  assert.equal((await init(user)).activeOrganization.id, second);
  assert.equal((await init(user, first)).activeOrganization.id, first);
  const reply = await init(user);
  assert.equal(reply.activeOrganization.id, first);
  assert.deepEqual(reply.organizations.map((o) => o.name).sort(), ["First", "Second"]);
});

test("an archived organization is not chosen for a null id", async () => {
  const user = await newUser("Archiver");
  const kept = await newOrganization(user, "Kept");
  const archived = await newOrganization(user, "Archived");
  await init(user, archived);
  await user.call("dailyOrganization", {
    type: "ORGANIZATION_UPDATE",
    organizationId: archived,
    attributes: { archived: true },
  });
  const reply = await init(user);
  assert.equal(reply.activeOrganization.id, kept);
  assert.deepEqual(
    reply.organizations.map((o) => o.id),
    [kept],
  );
});

test("posts come newest first, with the daily attributes history newest first", async () => {
  const user = await newUser("Poster");
  const organizationId = await newOrganization(user);
  const older = await createEntry(user, organizationId, { title: "older", createdAt: "2024-01-02T10:00:00Z" });
  const newer = await createEntry(user, organizationId, { title: "newer" });
  await user.call("dailyOrganization", {
    type: "ORGANIZATION_DAILY_UPDATE",
    organizationId,
    attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: "second", values: "", goals: [] }] },
  });
  const reply = await init(user, organizationId);
  assert.deepEqual(
    reply.posts.map((p) => p.id),
    [newer.id, older.id],
  );
  assert.deepEqual(
    reply.organizationDailyAttributes.coreBehaviour.map((c) => c.vision),
    ["second", "v"],
  );
  assert.equal(reply.membersActivityStats.sortedMembers[0].data.uid, user.uid);
});

test("PROFILE_UPDATE merges labelsState per channel and keeps other fields", async () => {
  const user = await newUser("Reader");
  const organizationId = await newOrganization(user);
  const update = (attributes) =>
    user.call("dailyInit", { type: "PROFILE_UPDATE", setOrganizationId: organizationId, attributes });
  await update({ role: "Engineer" });
  await update({ labelsState: { a: { lastViewed: { _seconds: 1, _nanoseconds: 0 } } } });
  const { dailyProfile } = await update({ labelsState: { b: { lastViewed: { _seconds: 2, _nanoseconds: 0 } } } });
  assert.deepEqual(Object.keys(dailyProfile.labelsState).sort(), ["a", "b"]);
  assert.equal(dailyProfile.role, "Engineer");
  const reply = await init(user, organizationId);
  assert.equal(reply.dailyProfile.labelsState.a.lastViewed._seconds, 1);
  assert.equal(reply.collaborators[0].role, "Engineer");
  assert.equal(reply.collaborators[0].labelsState, undefined, "a member's read marks are theirs alone");
  const bad = await errorOf(update({ uid: "someone-else" }));
  assert.equal(bad.code, "functions/invalid-argument");
  assert.match(bad.message, /attributes\.uid/);
});

test("FETCH_TEAM_ACTIVITY_STATS answers the active organization's figures after a daily update", async () => {
  const owner = await newUser("Streak Owner");
  const organizationId = await newOrganization(owner);
  await init(owner, organizationId);
  const stats = () => owner.call("dailyInit", { type: "FETCH_TEAM_ACTIVITY_STATS", appName: "ostrelle" });
  const before = await stats();
  assert.equal(before.participationCount, 0);
  assert.equal(before.sortedMembers[0].streakCount, 0);
  await createEntry(owner, organizationId, { attributes: { label: "daily-update", daily: { type: "today" } } });
  const after = await stats();
  assert.deepEqual(
    [after.participationCount, after.participationPercentage, after.sortedMembers[0].data.uid],
    [1, 100, owner.uid],
  );
  assert.equal(after.sortedMembers[0].streakCount, 1);
  assert.ok(!Number.isNaN(Date.parse(after.referenceISODate)));

  const stranger = await newUser("No Team");
  assert.equal(
    (await errorOf(stranger.call("dailyInit", { type: "FETCH_TEAM_ACTIVITY_STATS", appName: "ostrelle" }))).code,
    "functions/failed-precondition",
  );
});
