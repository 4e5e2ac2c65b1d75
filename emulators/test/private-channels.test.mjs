// A private channel belongs to its owner and members: only they write into it, and its entries,
// their comments and reactions reach only them, on every path that returns entries. Stranger is a
// member of the organization outside the channel; each check calls the callables directly.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { settings, newUser, newOrganization, createEntry, doc, join, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

const searchBase = `http://${settings.host}:${settings.ports.search}`;
const word = (stem) => stem + randomUUID().replace(/-/g, "").slice(0, 10);

let owner, member, stranger, org;
before(async () => {
  [owner, member, stranger] = await Promise.all([newUser("Owner"), newUser("Member"), newUser("Stranger")]);
  org = await newOrganization(owner, "Private channels");
  await join(owner, member, org);
  await join(owner, stranger, org);
});

const init = (user) => user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" });
const upsert = (user, label) => user.call("labels", { actionType: "UPSERT_LABEL", label });
const reactions = (user, actionType, payload) => user.call("dailyReactions", { actionType, ...payload });
const privateChannel = (name, members) =>
  upsert(owner, { name: name + randomUUID().slice(0, 6), visibility: "private", organizationId: org, members });
const entryIn = (user, channel, title, extra = {}) =>
  createEntry(user, org, { title, attributes: { label: channel.id, daily: { type: "note" } }, ...extra });

// Every id of a record the user reaches through INIT_APP (entries and tasks) and FETCH_DATA.
async function reachable(user, ids) {
  const reply = await init(user);
  const loaded = [...reply.posts, ...reply.tasks.results[0].hits.map((h) => h.document)].map((w) => w.id);
  const fetched = (
    await user.call("dailyInit", { type: "FETCH_DATA", setOrganizationId: org, widgets: ids, workspaces: [] })
  ).widgets;
  return {
    loaded: ids.filter((id) => loaded.includes(id)),
    fetched: fetched.filter((row) => row.exists).map((row) => row.id),
  };
}

async function searchIds(key, q) {
  const query = new URLSearchParams({ q, query_by: "title,contentAsString" });
  const reply = await fetch(`${searchBase}/collections/widget/documents/search?${query}`, {
    headers: { "X-TYPESENSE-API-KEY": key },
  });
  const body = await reply.json();
  assert.equal(reply.status, 200, JSON.stringify(body));
  return body.hits.map((h) => h.document.id);
}
const keyOf = async (user) => (await init(user)).search.searchToken.publicToken;
const teamEntries = async (user) =>
  (await user.call("executeAiTool", { toolId: "getTeamEntries", organizationId: org, args: {} })).map((e) => e.id);
const ownOfChannel = async (user, channel) =>
  (await user.call("dailyInit", { type: "FETCH_MY_WIDGETS_BY_LABEL_ID", labelId: channel.id, appName: "ostrelle" }))
    .data;

test("only the owner and the members write into a private channel", async () => {
  const channel = await privateChannel("Board", [owner.uid, member.uid]);
  const open = await upsert(owner, { name: "Open" + randomUUID().slice(0, 6), organizationId: org });
  assert.ok(await entryIn(owner, channel, "by the owner"));
  assert.ok(await entryIn(member, channel, "by a member"));
  const own = await entryIn(stranger, open, "stranger's own");
  const into = { label: channel.id, daily: { type: "note" } };
  const attempts = [
    ["a new entry", { id: null, organizationId: org, title: "intrusion", content: doc("x"), attributes: into }],
    [
      "a new task",
      { id: null, organizationId: org, title: "intrusion", attributes: { ...into, daily: { type: "task" } } },
    ],
    ["moving his own entry in", { id: own.id, organizationId: org, attributes: { label: channel.id } }],
  ];
  for (const [name, payload] of attempts) {
    assert.equal((await errorOf(stranger.call("dailyCreate", payload))).code, "functions/permission-denied", name);
  }
  const titles = (await init(owner)).posts.map((p) => p.title);
  assert.ok(!titles.includes("intrusion"), "a refused entry is not stored");
  const kept = (await init(stranger)).posts.find((p) => p.id === own.id);
  assert.equal(kept.attributes.label, open.id, "a refused move leaves the entry where it was");
});

test("a private channel's entries, comments and reactions reach its owner and members only", async () => {
  const channel = await privateChannel("Secret", [owner.uid, member.uid]);
  const term = word("vault");
  const entry = await entryIn(member, channel, `Plan ${term}`, { content: doc(`about ${term}`) });
  const task = await entryIn(owner, channel, `Task ${term}`, {
    attributes: { label: channel.id, daily: { type: "task" } },
    taskTags: [{ id: "t1", name: `tag-${term}`, color: "#123456" }],
  });
  const ids = [entry.id, task.id];
  const comment = await reactions(owner, "ADD_COMMENT", {
    newComment: { resourceId: entry.id, resourceType: "widget", comment: JSON.parse(doc("c")), parentId: null },
  });
  await reactions(member, "ADD_REACTION", {
    reaction: { resourceId: entry.id, resourceType: "widget", type: "emoji", value: "👍" },
  });

  for (const user of [owner, member]) {
    assert.deepEqual(await reachable(user, ids), { loaded: ids, fetched: ids }, user.displayName);
    assert.deepEqual((await searchIds(await keyOf(user), term)).sort(), [...ids].sort(), user.displayName);
    assert.ok((await teamEntries(user)).includes(entry.id), user.displayName);
  }
  assert.deepEqual(await reachable(stranger, ids), { loaded: [], fetched: [] });
  assert.deepEqual(await searchIds(await keyOf(stranger), term), []);
  assert.ok(!(await teamEntries(stranger)).includes(entry.id));
  const tags = await stranger.call("dailyInit", { type: "GET_ALL_ORGANIZATION_TAGS", organizationId: org });
  assert.ok(!tags.uniqueTaskTags.some((tag) => tag.name === `tag-${term}`), "a hidden task's tags stay hidden");

  const refused = [
    ["FETCH_COMMENTS", { resourceId: entry.id }],
    ["ADD_COMMENT", { newComment: { resourceId: entry.id, comment: JSON.parse(doc("x")), parentId: null } }],
    ["ADD_REACTION", { reaction: { resourceId: entry.id, resourceType: "widget", value: "👀" } }],
    ["ADD_REACTION", { reaction: { resourceId: comment.id, resourceType: "comment", value: "👀" } }],
  ];
  for (const [action, payload] of refused) {
    assert.equal((await errorOf(reactions(stranger, action, payload))).code, "functions/not-found", action);
  }
  assert.equal(await reactions(stranger, "GET_COMMENT", { commentId: comment.id }), null);
  const fetched = await reactions(stranger, "FETCH_REACTIONS", {
    resourceIds: [entry.id, comment.id],
    mappedResourceIds: [entry.id],
  });
  assert.deepEqual(Object.keys(fetched).sort(), [entry.id, comment.id].sort());
  assert.deepEqual([fetched[entry.id].reactions, fetched[comment.id].resourceType], [{}, null]);
  assert.deepEqual((await reactions(member, "FETCH_REACTIONS", { resourceIds: [entry.id] }))[entry.id].reactions, {
    "👍": [member.uid],
  });
});

test("a member taken off a private channel loses its entries at his next load, and gets them back when added", async () => {
  const channel = await privateChannel("Shrinking", [owner.uid, member.uid]);
  const term = word("ledger");
  const theirs = await entryIn(owner, channel, `Owner's ${term}`);
  const his = await entryIn(member, channel, `Member's ${term}`);
  const ids = [theirs.id, his.id];
  const oldKey = await keyOf(member);
  assert.deepEqual((await searchIds(oldKey, term)).length, 2);

  await upsert(owner, { id: channel.id, members: [owner.uid] });
  assert.deepEqual(await reachable(member, ids), { loaded: [], fetched: [] });
  assert.deepEqual(await ownOfChannel(member, channel), [], "not even his own entries of that channel");
  assert.deepEqual(await searchIds(await keyOf(member), term), []);
  assert.deepEqual(await searchIds(oldKey, term), [], "a key handed out before the change finds nothing either");
  const write = await errorOf(entryIn(member, channel, "after removal"));
  assert.equal(write.code, "functions/permission-denied");

  await upsert(owner, { id: channel.id, members: [owner.uid, member.uid] });
  assert.deepEqual(await reachable(member, ids), { loaded: ids, fetched: ids });
  assert.deepEqual(
    (await ownOfChannel(member, channel)).map((w) => w.id),
    [his.id],
  );
  assert.equal((await searchIds(oldKey, term)).length, 2);
});

test("a channel made private, made open again, or deleted while private", async () => {
  const channel = await upsert(owner, { name: "Turning" + randomUUID().slice(0, 6), organizationId: org });
  const term = word("hinge");
  const entry = await entryIn(member, channel, `Open ${term}`);
  const strangerKey = await keyOf(stranger);
  assert.deepEqual(await searchIds(strangerKey, term), [entry.id]);

  await upsert(owner, { id: channel.id, visibility: "private", members: [owner.uid, member.uid] });
  assert.deepEqual(await reachable(stranger, [entry.id]), { loaded: [], fetched: [] });
  assert.deepEqual(await searchIds(strangerKey, term), []);
  await upsert(owner, { id: channel.id, visibility: "organization" });
  assert.deepEqual(await reachable(stranger, [entry.id]), { loaded: [entry.id], fetched: [entry.id] });
  assert.deepEqual(await searchIds(strangerKey, term), [entry.id]);

  // Deleted while private: each entry stays with its author alone, never with the whole organization.
  await upsert(owner, { id: channel.id, visibility: "private" });
  const ownersEntry = await entryIn(owner, channel, `Owner ${term}`);
  await owner.call("labels", { actionType: "DELETE_LABEL", uid: owner.uid, labelId: channel.id });
  const ids = [entry.id, ownersEntry.id];
  assert.deepEqual(await reachable(stranger, ids), { loaded: [], fetched: [] });
  assert.deepEqual(await reachable(member, ids), { loaded: [entry.id], fetched: [entry.id] });
  assert.deepEqual(await searchIds(strangerKey, term), []);
  assert.deepEqual(await searchIds(await keyOf(member), term), [entry.id]);
});
