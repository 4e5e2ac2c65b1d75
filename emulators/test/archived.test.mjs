// An archived organization is read-only for everyone in it until its owner brings it back, which
// only he can, from the list of his archived organizations.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newTeam, createEntry, errorOf, closeAll, doc } from "./helpers.mjs";

after(closeAll);

const update = (user, organizationId, attributes) =>
  user.call("dailyOrganization", { type: "ORGANIZATION_UPDATE", organizationId, attributes });
const archivedOf = async (user) =>
  (await user.call("dailyOrganization", { type: "ORGANIZATION_FETCH_ARCHIVED" })).organizations;
const init = (user, org) => user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" });
const comment = (entry, value) => ({
  actionType: "ADD_COMMENT",
  newComment: {
    resourceId: entry.id,
    resourceType: "widget",
    comment: JSON.parse(doc(value)),
    parentId: null,
  },
});

test("an archived organization takes no writes from its members or owner, and its owner brings it back", async () => {
  const { owner, member, outsider, organizationId: org } = await newTeam();
  const entry = await createEntry(member, org, { title: "Before" });
  const channel = await member.call("labels", {
    actionType: "UPSERT_LABEL",
    label: { name: "Kept", organizationId: org, visibility: "organization" },
  });
  await member.call("dailyReactions", comment(entry, "Hello"));
  await update(owner, org, { archived: true });

  const writes = [
    [
      "a new entry",
      member,
      "dailyCreate",
      {
        id: null,
        organizationId: org,
        title: "After",
        content: doc("x"),
        attributes: { label: "__uncategorized", daily: { type: "note" } },
        permissions: "organization",
      },
    ],
    ["an entry's change", member, "dailyCreate", { id: entry.id, organizationId: org, title: "Changed" }],
    ["an entry's removal", member, "dailyInit", { type: "REMOVE_WIDGET", widgets: [entry.id] }],
    ["a profile", member, "dailyInit", { type: "PROFILE_UPDATE", setOrganizationId: org, attributes: { role: "x" } }],
    [
      "the tags",
      member,
      "dailyInit",
      { type: "UPDATE_ALL_ORGANIZATION_TAGS", organizationId: org, tagsToUpdate: [{ name: "new", oldName: "old" }] },
    ],
    [
      "a channel",
      member,
      "labels",
      { actionType: "UPSERT_LABEL", label: { name: "New", organizationId: org, visibility: "organization" } },
    ],
    [
      "a channel's removal",
      member,
      "labels",
      { actionType: "DELETE_LABEL", organizationId: org, uid: member.uid, labelId: channel.id },
    ],
    ["a comment", member, "dailyReactions", comment(entry, "Late")],
    [
      "a reaction",
      member,
      "dailyReactions",
      {
        actionType: "ADD_REACTION",
        reaction: { resourceId: entry.id, resourceType: "widget", type: "emoji", value: "👍" },
      },
    ],
    [
      "an agent",
      member,
      "dailyAi",
      {
        method: "AI_CREATE_CHARACTER",
        organizationId: org,
        name: "Helper",
        characterDescription: "Helps",
        system_message: "Be brief.",
      },
    ],
    ["an invitation", member, "dailyInvitation", { type: "INVITATION_CREATE", organizationId: org, force: false }],
    ["a Jira sign-in", member, "JiraCloudFunction", { action: "authorize-address", organizationId: org }],
    [
      "the name",
      owner,
      "dailyOrganization",
      { type: "ORGANIZATION_UPDATE", organizationId: org, attributes: { name: "Renamed" } },
    ],
    [
      "the vision",
      owner,
      "dailyOrganization",
      {
        type: "ORGANIZATION_DAILY_UPDATE",
        organizationId: org,
        attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: "v", values: "w", goals: [] }] },
      },
    ],
  ];
  for (const [name, user, callable, payload] of writes) {
    const error = await errorOf(user.call(callable, payload));
    assert.equal(error.code, "functions/failed-precondition", name);
  }
  // Reads go on, and a stranger is still told he is none of its members.
  const thread = await member.call("dailyReactions", { actionType: "FETCH_COMMENTS", resourceId: entry.id });
  assert.equal(thread.length, 1);
  const fetched = await member.call("dailyInit", { type: "FETCH_DATA", setOrganizationId: org, widgets: [entry.id] });
  assert.ok(JSON.stringify(fetched).includes("Before"), "the entry is read as it was");
  assert.equal((await errorOf(outsider.call("labels", writes[5][3]))).code, "functions/permission-denied");

  // Only the owner sees it among his archived organizations and brings it back.
  assert.deepEqual(
    (await archivedOf(owner)).map((organization) => organization.id),
    [org],
  );
  assert.deepEqual(await archivedOf(member), []);
  assert.equal((await errorOf(update(member, org, { archived: false }))).code, "functions/permission-denied");
  await update(owner, org, { archived: false });
  assert.deepEqual(await archivedOf(owner), []);
  assert.equal((await init(member, org)).activeOrganization.id, org);
  assert.equal((await member.call("labels", writes[5][3])).name, "New");
  assert.equal((await member.call("dailyReactions", comment(entry, "Back"))).resourceId, entry.id);
});
