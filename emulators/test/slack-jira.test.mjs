// Slack and Jira through their stand-ins: the install and the authorization with their one-use
// states, the actions each member and each owner may run, and the Jira tasks kept in step.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { newTeam, errorOf, closeAll, settings } from "./helpers.mjs";

after(closeAll);

const remotes = `http://${settings.host}:${settings.ports.remotes}`;
let owner, member, outsider, org;
before(async () => {
  ({ owner, member, outsider, organizationId: org } = await newTeam());
});

const slack = (user, action, payload = {}) => user.call("slackHelpers", { action, organizationId: org, ...payload });
const jira = (user, action, payload = {}) =>
  user.call("JiraCloudFunction", { action, organizationId: org, ...payload });
const init = (user) => user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" });

// Follows the browser's way through one redirect and gives where it points.
async function redirected(address) {
  const response = await fetch(address, { redirect: "manual" });
  assert.equal(response.status, 302, `${address} answers with a redirect`);
  return new URL(response.headers.get("location"));
}

async function installSlack(user, next = {}) {
  await fetch(`${remotes}/slack/_next-install`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(next),
  });
  const { state } = await slack(user, "generate-state");
  const back = await redirected(state);
  return { back, page: await redirected(back.href) };
}

// Jira's sign-in, the service's redirect, then the callback page.
async function jiraSignIn(user) {
  const { url } = await jira(user, "authorize-address");
  const back = await redirected((await redirected(url)).href);
  return { code: back.searchParams.get("code"), state: back.searchParams.get("state"), back };
}

const site = async (cloudId) => (await fetch(`${remotes}/jira/_site/${cloudId}`)).json();
const jiraTasks = async (user) =>
  (await init(user)).tasks.results[0].hits.map((hit) => hit.document).filter((t) => t.integrationSource === "jira");

test("a refused Slack install comes back with an error and installs nothing", async () => {
  const { page } = await installSlack(owner, { deny: true });
  assert.equal(page.pathname, `/${org}/app/admin/slack`);
  assert.equal(page.searchParams.get("error"), "access_denied");
  assert.equal((await slack(owner, "generate-state")).installation, undefined);
  assert.deepEqual(await slack(owner, "get-connected-users"), []);
});

test("a Slack install lists the workspace's users, links them by e-mail, and its state works once", async () => {
  const users = [
    { name: "ann", real_name: "Ann Archer", email: member.email.toUpperCase() },
    { name: "bob", real_name: "Bob Baker", email: "bob@slack.test" },
  ];
  const { back, page } = await installSlack(owner, { users });
  assert.equal(page.href, `${new URL(settings.integrations.webAppUrl).origin}/${org}/app/admin/slack`);
  const connected = await slack(owner, "get-connected-users");
  const byName = Object.fromEntries(connected.map((user) => [user.remoteUserName, user]));
  assert.deepEqual(Object.keys(byName).sort(), ["Ann Archer", "Bob Baker", "slackbot"]);
  assert.equal(byName["Ann Archer"].internalUID, member.uid);
  assert.equal(byName["Bob Baker"].internalUID, undefined);
  const { installation } = await slack(owner, "generate-state");
  assert.deepEqual(installation.selectedMembersIds, []);
  assert.ok((await init(owner)).activeOrganization.integrations.includes("slack"));
  // The same redirect again: the state is spent.
  assert.equal((await redirected(back.href)).searchParams.get("error"), "invalid_state");
  assert.equal((await slack(owner, "generate-state")).installation.id, installation.id, "the installation stays");
});

test("Slack for a channel and for the daily update, with the admin actions for owners only", async () => {
  const users = (await slack(owner, "get-connected-users")).map((user) => user.remoteUserId);
  const design = await owner.call("labels", {
    actionType: "UPSERT_LABEL",
    label: { name: "Design", organizationId: org, visibility: "organization", template: "" },
  });
  assert.equal((await slack(member, "check-slack-connected-for-label", { labelId: design.id })).connected, false);
  await slack(member, "invite-members-to-channel", { selectedUserIds: users, channelName: "Design" });
  assert.equal((await slack(member, "check-slack-connected-for-label", { labelId: design.id })).connected, true);
  assert.deepEqual((await slack(owner, "generate-state")).installation.selectedMembersIds, users);
  assert.equal(
    (await errorOf(slack(member, "invite-members-to-channel", { selectedUserIds: ["UNOBODY"] }))).code,
    "functions/invalid-argument",
  );
  assert.equal(
    (await errorOf(slack(member, "invite-members-to-channel", { selectedUserIds: users, channelName: "nowhere" })))
      .code,
    "functions/not-found",
  );

  for (const [action, payload] of [
    ["send-standup", {}],
    ["remove-slack-integration", { labelId: design.id }],
  ]) {
    assert.equal((await errorOf(slack(member, action, payload))).code, "functions/permission-denied", action);
    assert.equal((await errorOf(slack(outsider, action, payload))).code, "functions/permission-denied", action);
  }
  assert.deepEqual(await slack(owner, "send-standup"), { success: true });
  await slack(owner, "remove-slack-integration", { labelId: design.id });
  assert.equal((await slack(member, "check-slack-connected-for-label", { labelId: design.id })).connected, false);

  const update = (user, value) =>
    user.call("dailyOrganization", {
      type: "ORGANIZATION_UPDATE",
      organizationId: org,
      attributes: { ostrelleSlackInstallationId: value },
    });
  const { installation } = await slack(owner, "generate-state");
  assert.equal((await errorOf(update(owner, "another-installation"))).code, "functions/invalid-argument");
  assert.equal((await errorOf(update(member, installation.id))).code, "functions/permission-denied");
  await update(owner, installation.id);
  assert.equal((await init(member)).activeOrganization.ostrelleSlackInstallationId, installation.id);
  await update(owner, null);
  assert.equal((await init(member)).activeOrganization.ostrelleSlackInstallationId, null);
});

test("a Jira code comes in only with the state of its own sign-in", async () => {
  const mine = await jiraSignIn(owner);
  const theirs = await jiraSignIn(member);
  assert.equal(new URL(mine.back).pathname, "/jira/oauth/callback");
  for (const [name, state] of [
    ["no state", undefined],
    ["an unknown state", "made-up"],
    ["another user's state", theirs.state],
  ]) {
    const error = await errorOf(jira(owner, "exchange-code", { code: mine.code, ...(state ? { state } : {}) }));
    assert.match(error.code, /functions\/(invalid-argument|permission-denied)/, name);
  }
  assert.deepEqual(await jira(owner, "check-access"), { success: true, valid: false }, "nothing was linked");
  // The refused tries spent nothing: the other user's own sign-in still links.
  assert.equal((await jira(member, "exchange-code", theirs)).accessibleResources.length, 2);
  await jira(member, "delete-access");
  assert.equal((await errorOf(jira(outsider, "authorize-address"))).code, "functions/permission-denied");
});

let cloudId;
test("Jira connects with a choice of two sites, and its issues become tasks kept in step", async () => {
  const { code, state } = await jiraSignIn(owner);
  const { accessibleResources } = await jira(owner, "exchange-code", { code, state });
  assert.deepEqual(
    accessibleResources.map((resource) => resource.name),
    ["Harbour Engineering", "Harbour Support"],
  );
  assert.equal((await errorOf(jira(owner, "exchange-code", { code, state }))).code, "functions/permission-denied");
  assert.equal(
    (await errorOf(jira(owner, "update-cloudId", { cloudId: "not-mine" }))).code,
    "functions/invalid-argument",
  );
  cloudId = accessibleResources[1].id;
  assert.deepEqual(await jira(owner, "update-cloudId", { cloudId }), { success: true });
  assert.deepEqual(await jira(member, "check-access"), { success: true, valid: true });

  const tasks = await jiraTasks(owner);
  assert.deepEqual(tasks.map((task) => task.title).sort(), [
    "SUP-1 Fix the login redirect",
    "SUP-2 Review the release notes",
    "SUP-3 Archive the old board",
  ]);
  const byKey = Object.fromEntries(tasks.map((task) => [task.title.split(" ")[0], task]));
  assert.equal(byKey["SUP-2"].properties.WORK.status.value.id, "IN_PROGRESS");
  // Among the importer's own tasks, as a task made in the app is among its author's.
  for (const task of tasks) assert.deepEqual(task.properties.WORK.assignee.value, [owner.uid], task.title);

  const done = {
    ...byKey["SUP-1"],
    properties: { WORK: { status: { value: { id: "COMPLETED", category: "completed" } } } },
  };
  const reply = await jira(owner, "update-jira-task", { widget: done });
  assert.deepEqual([reply.success, reply.updatedStatus], [true, "Done"]);
  const issue = (await site(cloudId)).issues.find((candidate) => candidate.key === "SUP-1");
  assert.equal(issue.fields.status.name, "Done");
  assert.equal(
    (await errorOf(jira(member, "update-jira-task", { widget: done }))).code,
    "functions/permission-denied",
    "a member who neither wrote nor was given the task",
  );

  const canDelete = async (key) =>
    (await jira(owner, "check-can-delete-jira-task", { widgetId: byKey[key].id })).canDelete;
  assert.equal(await canDelete("SUP-3"), false);
  assert.equal(await canDelete("SUP-2"), true);
  const remove = (key) => owner.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [byKey[key].id] });
  assert.equal((await errorOf(remove("SUP-3"))).code, "functions/permission-denied");
  assert.ok(
    (await jiraTasks(owner)).some((task) => task.id === byKey["SUP-3"].id),
    "the task stays",
  );
  await remove("SUP-2");
  assert.deepEqual(await jira(owner, "delete-jira-task", { widgetId: byKey["SUP-2"].id }), { success: true });
  assert.deepEqual(
    (await site(cloudId)).issues.map((candidate) => candidate.key),
    ["SUP-1", "SUP-3"],
  );
});

test("deleting access forgets the caller's own grant and leaves the organization's connection", async () => {
  const { code, state } = await jiraSignIn(member);
  const { accessibleResources } = await jira(member, "exchange-code", { code, state });
  await jira(member, "update-cloudId", { cloudId: accessibleResources[0].id });
  assert.deepEqual(await jira(member, "delete-access"), { success: true });
  assert.deepEqual(await jira(member, "check-access"), { success: true, valid: true }, "the owner's grant serves");
  assert.deepEqual(await jira(owner, "delete-access"), { success: true });
  assert.deepEqual(await jira(owner, "check-access"), { success: true, valid: false });
  assert.ok(!(await init(owner)).activeOrganization.integrations.includes("jira"));
});

test("Jira's code goes to the service's own address, and the browser on to a page origin the settings list", async () => {
  const fallback = new URL(settings.integrations.webAppUrl).origin;
  const endpoint = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}`;
  const token = await member.auth.currentUser.getIdToken();
  for (const [origin, expected] of [
    ["http://127.0.0.1:5555", "http://127.0.0.1:5555"],
    ["http://localhost:6001", "http://localhost:6001"],
    ["https://pages.example", fallback],
    ["http://127.0.0.1.pages.example:5555", fallback],
    ["null", fallback],
  ]) {
    const response = await fetch(`${endpoint}/JiraCloudFunction`, {
      method: "POST",
      headers: { "content-type": "application/json", authorization: `Bearer ${token}`, origin },
      body: JSON.stringify({ data: { action: "authorize-address", organizationId: org } }),
    });
    const { result } = await response.json();
    assert.equal(new URL(result.url).searchParams.get("redirect_uri"), `${endpoint}/jiraRedirect`, `Origin ${origin}`);
    const page = await redirected((await redirected(result.url)).href);
    assert.equal(`${page.origin}${page.pathname}`, `${expected}/jira/oauth/callback`, `Origin ${origin}`);
  }
});
