// Who may do what with Slack and Jira, called directly as two and three users in two organizations:
// a Slack channel belongs to one channel of the organization whatever its name, the workspace is
// installed and replaced by owners, the daily update goes to somebody, and a Jira code links only
// the sign-in it came back with.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import Database from "better-sqlite3";
import { newTeam, errorOf, closeAll, settings, databaseFile } from "./helpers.mjs";

after(closeAll);

const remotes = `http://${settings.host}:${settings.ports.remotes}`;
const functionsBase = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}`;

const slack = (user, org, action, payload = {}) =>
  user.call("slackHelpers", { action, organizationId: org, ...payload });
const jira = (user, org, action, payload = {}) =>
  user.call("JiraCloudFunction", { action, organizationId: org, ...payload });
const init = (user, org) => user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" });
const upsert = (user, label) => user.call("labels", { actionType: "UPSERT_LABEL", label });

async function redirected(address) {
  const response = await fetch(address, { redirect: "manual" });
  assert.equal(response.status, 302, `${address} answers with a redirect`);
  return new URL(response.headers.get("location"));
}

async function installSlack(user, org, users) {
  await fetch(`${remotes}/slack/_next-install`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ users }),
  });
  const { state } = await slack(user, org, "generate-state");
  return redirected((await redirected(state)).href);
}

function teamIdOf(org) {
  const db = new Database(databaseFile(), { readonly: true });
  try {
    return db.prepare("SELECT team_id FROM slack_installations WHERE organization_id = ?").get(org)?.team_id;
  } finally {
    db.close();
  }
}

const slackChannels = async (org) => (await (await fetch(`${remotes}/slack/_team/${teamIdOf(org)}`)).json()).channels;

async function slackIds(user, org) {
  const connected = await slack(user, org, "get-connected-users");
  return Object.fromEntries(connected.map((entry) => [entry.remoteUserName, entry.remoteUserId]));
}

test("a channel named like a private one reaches neither its Slack channel nor its connection", async () => {
  const { owner, member, organizationId: org } = await newTeam();
  await installSlack(owner, org, [
    { name: "olive", real_name: "Olive", email: owner.email },
    { name: "milo", real_name: "Milo", email: member.email },
  ]);
  const ids = await slackIds(owner, org);
  const board = await upsert(owner, { name: "Board Room", organizationId: org, visibility: "private", members: [] });
  await slack(owner, org, "invite-members-to-channel", { selectedUserIds: [ids.Olive], channelName: "Board Room" });
  assert.equal((await slack(owner, org, "check-slack-connected-for-label", { labelId: board.id })).connected, true);

  // The same Slack name from an organization channel the member may make himself.
  const lookalike = await upsert(member, { name: "board-room", organizationId: org, visibility: "organization" });
  assert.equal(
    (await slack(member, org, "check-slack-connected-for-label", { labelId: lookalike.id })).connected,
    false,
    "his channel is not connected by the private one's Slack channel",
  );
  await slack(member, org, "invite-members-to-channel", { selectedUserIds: [ids.Milo], channelName: "board-room" });
  assert.equal(
    (await slack(member, org, "check-slack-connected-for-label", { labelId: lookalike.id })).connected,
    true,
  );
  const channels = await slackChannels(org);
  const privateOne = channels.find((channel) => channel.name === "board-room");
  assert.deepEqual(privateOne.members, [ids.Olive], "the private channel's Slack channel keeps its people");
  const his = channels.filter((channel) => channel !== privateOne && channel.members.includes(ids.Milo));
  assert.equal(his.length, 1, "his channel has a Slack channel of its own");
  assert.match(his[0].name, /^board-room-[0-9a-f]{8}$/);

  // Every Slack action on the private channel, by the member outside it.
  for (const [action, payload, code] of [
    ["check-slack-connected-for-label", { labelId: board.id }, "functions/not-found"],
    ["invite-members-to-channel", { selectedUserIds: [ids.Milo], channelName: "Board Room" }, "functions/not-found"],
    ["remove-slack-integration", { labelId: board.id }, "functions/permission-denied"],
  ]) {
    assert.equal((await errorOf(slack(member, org, action, payload))).code, code, action);
  }
  // Removing his channel's connection leaves the private one's.
  await slack(owner, org, "remove-slack-integration", { labelId: lookalike.id });
  assert.equal((await slack(owner, org, "check-slack-connected-for-label", { labelId: board.id })).connected, true);
  assert.deepEqual((await slackChannels(org)).find((channel) => channel.name === "board-room").members, [ids.Olive]);
});

test("only an owner installs or replaces Slack; a replacement leaves the daily update naming nothing", async () => {
  const { owner, member, outsider, organizationId: org } = await newTeam();
  await installSlack(owner, org, [{ name: "olive", real_name: "Olive", email: owner.email }]);
  const { installation } = await slack(owner, org, "generate-state");
  await slack(owner, org, "invite-members-to-channel", { selectedUserIds: [(await slackIds(owner, org)).Olive] });
  await owner.call("dailyOrganization", {
    type: "ORGANIZATION_UPDATE",
    organizationId: org,
    attributes: { ostrelleSlackInstallationId: installation.id },
  });

  const seen = await slack(member, org, "generate-state");
  assert.equal(seen.state, undefined, "a member gets no install address");
  assert.equal(seen.installation.id, installation.id, "but sees the installation");
  assert.equal((await errorOf(slack(outsider, org, "generate-state"))).code, "functions/permission-denied");
  assert.deepEqual(Object.keys(await slackIds(owner, org)).sort(), ["Olive", "slackbot"]);

  // The owner replaces the workspace: the old installation is gone, so nothing names it.
  const page = await installSlack(owner, org, [{ name: "otto", real_name: "Otto", email: "otto@slack.test" }]);
  assert.equal(page.searchParams.get("error"), null);
  const replaced = (await slack(owner, org, "generate-state")).installation;
  assert.notEqual(replaced.id, installation.id);
  assert.deepEqual(Object.keys(await slackIds(owner, org)).sort(), ["Otto", "slackbot"]);
  assert.equal((await init(member, org)).activeOrganization.ostrelleSlackInstallationId, null);
});

test("the daily update cannot be switched on for nobody", async () => {
  const { owner, organizationId: org } = await newTeam();
  await installSlack(owner, org, [{ name: "olive", real_name: "Olive", email: owner.email }]);
  const ids = await slackIds(owner, org);
  for (const [name, selectedUserIds] of [
    ["an empty list", []],
    ["slackbot alone", [ids.slackbot]],
  ]) {
    const error = await errorOf(slack(owner, org, "invite-members-to-channel", { selectedUserIds }));
    assert.equal(error.code, "functions/invalid-argument", name);
    assert.match(error.message, /^selectedUserIds /, name);
  }
  assert.deepEqual((await slack(owner, org, "generate-state")).installation.selectedMembersIds, []);
  await slack(owner, org, "invite-members-to-channel", { selectedUserIds: [ids.Olive] });
  assert.deepEqual((await slack(owner, org, "generate-state")).installation.selectedMembersIds, [ids.Olive]);
});

// The browser's way: Jira's sign-in, the service's redirect, then the callback page.
async function jiraSignIn(user, org) {
  const { url } = await jira(user, org, "authorize-address");
  const atService = await redirected(url);
  const page = await redirected(atService.href);
  return { code: page.searchParams.get("code"), state: page.searchParams.get("state"), atService, page };
}

test("a Jira code links only the sign-in it came back with, and a refused try spends nothing", async () => {
  const { owner, member, outsider, organizationId: org, otherOrganization } = await newTeam();
  const ownerSignIn = await jiraSignIn(owner, org);
  const memberSignIn = await jiraSignIn(member, org);
  assert.equal(ownerSignIn.page.pathname, "/jira/oauth/callback");

  for (const [name, user, payload, organizationId] of [
    ["his own state with the owner's code", member, { code: ownerSignIn.code, state: memberSignIn.state }, org],
    ["the owner's code and state", member, { code: ownerSignIn.code, state: ownerSignIn.state }, org],
    ["the owner's state with his own code", member, { code: memberSignIn.code, state: ownerSignIn.state }, org],
    ["an outsider with the owner's code and state", outsider, ownerSignIn, otherOrganization],
    ["the owner with another code", owner, { code: memberSignIn.code, state: ownerSignIn.state }, org],
  ]) {
    const error = await errorOf(
      jira(user, organizationId, "exchange-code", { code: payload.code, state: payload.state }),
    );
    assert.equal(error.code, "functions/permission-denied", name);
  }
  assert.deepEqual(await jira(member, org, "check-access"), { success: true, valid: false }, "nothing was linked");

  // Both sign-ins still work for their own users.
  const mine = await jira(owner, org, "exchange-code", { code: ownerSignIn.code, state: ownerSignIn.state });
  assert.equal(mine.accessibleResources.length, 2);
  const his = await jira(member, org, "exchange-code", { code: memberSignIn.code, state: memberSignIn.state });
  assert.equal(his.accessibleResources.length, 2);
  assert.notDeepEqual(his.accessibleResources, mine.accessibleResources, "each grant is its own account's");
  const again = await errorOf(jira(owner, org, "exchange-code", { code: ownerSignIn.code, state: ownerSignIn.state }));
  assert.equal(again.code, "functions/permission-denied", "a sign-in links once");
});

test("a Jira code binds to the state it came back with, and comes only to the registered address", async () => {
  const { owner, member, organizationId: org } = await newTeam();
  const { url } = await jira(owner, org, "authorize-address");
  assert.equal(new URL(url).searchParams.get("redirect_uri"), `${functionsBase}/jiraRedirect`);
  const atService = await redirected(url);
  const code = atService.searchParams.get("code");
  const page = await redirected(atService.href);
  assert.deepEqual([page.searchParams.get("code"), page.searchParams.get("error")], [code, null]);

  // The same code brought to the service again, with a state of the member's own sign-in.
  const { url: memberUrl } = await jira(member, org, "authorize-address");
  const memberState = new URL(memberUrl).searchParams.get("state");
  const replay = new URL(atService);
  replay.searchParams.set("state", memberState);
  const replayed = await redirected(replay.href);
  assert.deepEqual([replayed.searchParams.get("code"), replayed.searchParams.get("error")], [null, "invalid_state"]);
  assert.equal(
    (await errorOf(jira(member, org, "exchange-code", { code, state: memberState }))).code,
    "functions/permission-denied",
  );
  assert.equal(
    (await jira(owner, org, "exchange-code", { code, state: page.searchParams.get("state") })).success,
    true,
  );

  // Jira sends a code only to the address registered for the app.
  const elsewhere = new URL(url);
  elsewhere.searchParams.set("redirect_uri", "http://127.0.0.1:5555/jira/oauth/callback");
  const refused = await fetch(elsewhere, { redirect: "manual" });
  assert.equal(refused.status, 400);
  assert.equal(refused.headers.get("location"), null);
});

test("Slack channels kept by name before are carried over only to the one channel of that name", () => {
  const { MIGRATIONS } = createRequire(import.meta.url)("../functions/lib/store/migrations.js");
  const db = new Database(":memory:");
  const step = MIGRATIONS.findIndex((entry) => typeof entry !== "string" && entry.length === 1);
  for (const entry of MIGRATIONS.slice(0, step)) db.exec(entry);
  db.prepare(
    "INSERT INTO organizations (id, name, created_by, created_at, updated_at) VALUES ('org', 'Org', 'u', 0, 0)",
  ).run();
  const label = db.prepare(
    `INSERT INTO labels (id, organization_id, owner_id, visibility, record, created_seconds, created_nanos)
     VALUES (?, 'org', 'u', ?, ?, 0, 0)`,
  );
  label.run("design", "organization", JSON.stringify({ name: "Design" }));
  label.run("board", "private", JSON.stringify({ name: "Board Room" }));
  label.run("lookalike", "organization", JSON.stringify({ name: "board-room" }));
  const legacy = db.prepare("INSERT INTO slack_channels (organization_id, name, channel_id) VALUES ('org', ?, ?)");
  legacy.run("design", "CDESIGN");
  legacy.run("board-room", "CBOARD");
  legacy.run("renamed", "CGONE");
  MIGRATIONS[step](db);
  assert.deepEqual(db.prepare("SELECT label_id, channel_id FROM slack_label_channels").all(), [
    { label_id: "design", channel_id: "CDESIGN" },
  ]);
  db.close();
});
