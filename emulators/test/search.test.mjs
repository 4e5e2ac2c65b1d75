// The search index follows the callables: records written through dailyCreate, REMOVE_WIDGET and the
// organization tag update are found (or no longer found) through the search server with the scoped
// key INIT_APP hands out, and never with another organization's key.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { settings, newUser, newOrganization, createEntry, doc, join, closeAll } from "./helpers.mjs";

after(closeAll);

const searchBase = `http://${settings.host}:${settings.ports.search}`;

// A word no other test writes, so hit counts are exact.
const word = (stem) => stem + randomUUID().replace(/-/g, "").slice(0, 10);

async function searchKey(user, organizationId) {
  const reply = await user.call("dailyInit", {
    type: "INIT_APP",
    setOrganizationId: organizationId,
    appName: "ostrelle",
  });
  return reply.search.searchToken;
}

// The document search as the web client sends it; the reply must be a 200.
async function search(key, params) {
  const query = new URLSearchParams({ q: "*", query_by: "title,contentAsString", ...params });
  const reply = await fetch(`${searchBase}/collections/widget/documents/search?${query}`, {
    headers: { "X-TYPESENSE-API-KEY": key },
  });
  const body = await reply.json();
  assert.equal(reply.status, 200, JSON.stringify(body));
  return body;
}

const ids = (result) => result.hits.map((h) => h.document.id);

let alice, bob, carol, orgA, orgB, keyAlice, keyBob, keyCarol;
before(async () => {
  [alice, bob, carol] = await Promise.all([newUser("Alice"), newUser("Bob"), newUser("Carol")]);
  orgA = await newOrganization(alice, "Searchers");
  orgB = await newOrganization(bob, "Others");
  await join(alice, carol, orgA);
  [keyAlice, keyBob, keyCarol] = await Promise.all([
    searchKey(alice, orgA),
    searchKey(bob, orgB),
    searchKey(carol, orgA),
  ]);
});

test("INIT_APP hands out a scoped key that the search server accepts until it expires", async () => {
  const now = Math.floor(Date.now() / 1000);
  assert.ok(keyAlice.expiresAt > now + 60, `expiresAt ${keyAlice.expiresAt} lies in the past or too close`);
  assert.ok(keyAlice.expiresAt <= now + settings.search.keyLifetimeSeconds + 5);
  const refused = await fetch(`${searchBase}/collections/widget/documents/search?q=*&query_by=title`, {
    headers: { "X-TYPESENSE-API-KEY": keyAlice.publicToken.slice(0, -4) + "AAAA" },
  });
  assert.equal(refused.status, 401, "a tampered key must be refused");
});

test("a created entry is found with the member's key, in the shape the client reads", async () => {
  const term = word("quartz");
  const entry = await createEntry(alice, orgA, { title: `Plan ${term}`, content: doc(`Body about ${term}`) });
  const result = await search(keyAlice.publicToken, { q: term });
  assert.deepEqual(ids(result), [entry.id]);
  const found = result.hits[0].document;
  assert.equal(found.title, `Plan ${term}`);
  assert.equal(found.contentAsString, `Body about ${term}`);
  assert.equal(found.ownerId, alice.uid);
  assert.equal(found.organizationId, orgA);
  assert.equal(found.createdAt._seconds, entry.createdAt._seconds);
  assert.equal(found.attributes.daily.type, "note");
  assert.equal(found.archived, false);
  // The note page's lookup by id.
  const byId = await search(keyCarol.publicToken, { query_by: "title", filter_by: `id:=${entry.id}`, per_page: "1" });
  assert.deepEqual(ids(byId), [entry.id]);
});

test("another organization's key never finds the entry, even when its own filter asks for it", async () => {
  const term = word("basalt");
  const entry = await createEntry(alice, orgA, { title: term });
  assert.deepEqual(ids(await search(keyAlice.publicToken, { q: term })), [entry.id]);
  for (const filter_by of [
    "",
    `organizationId:=${orgA}`,
    `id:=${entry.id}`,
    `organizationId:=${orgA} || permissions:=organization`,
  ]) {
    const result = await search(keyBob.publicToken, { q: term, ...(filter_by ? { filter_by } : {}) });
    assert.equal(result.found, 0, `Bob found A's entry with filter "${filter_by}"`);
  }
});

test("each key searches its own collection only", async () => {
  // Another collection holding a record the widget key's filter would let through.
  const term = word("slate");
  const stray = { id: term, title: term, organizationId: orgA, permissions: "organization", ownerId: alice.uid };
  const admin = { "X-TYPESENSE-API-KEY": settings.search.adminKey, "Content-Type": "application/json" };
  const stored = await fetch(`${searchBase}/collections/aiChat/documents?action=upsert`, {
    method: "POST",
    headers: admin,
    body: JSON.stringify(stray),
  });
  assert.equal(stored.status, 201, await stored.text());
  const query = new URLSearchParams({ q: term, query_by: "title" });
  const { aiChatSearch } = await alice.call("dailyInit", {
    type: "INIT_APP",
    setOrganizationId: orgA,
    appName: "ostrelle",
  });
  for (const [name, key, collection, status] of [
    ["the search key on the AI chats", keyAlice.publicToken, "aiChat", 401],
    ["the AI chat key on the entries", aiChatSearch.searchToken.publicToken, "widget", 401],
    ["the AI chat key on its own collection", aiChatSearch.searchToken.publicToken, "aiChat", 200],
  ]) {
    const reply = await fetch(`${searchBase}/collections/${collection}/documents/search?${query}`, {
      headers: { "X-TYPESENSE-API-KEY": key },
    });
    assert.equal(reply.status, status, name);
  }
  const multi = await fetch(`${searchBase}/multi_search`, {
    method: "POST",
    headers: { "X-TYPESENSE-API-KEY": keyAlice.publicToken, "Content-Type": "application/json" },
    body: JSON.stringify({
      searches: [
        { collection: "aiChat", q: term, query_by: "title" },
        { collection: "widget", q: term, query_by: "title" },
      ],
    }),
  });
  const { results } = await multi.json();
  assert.deepEqual(
    results.map((r) => r.code ?? 200),
    [401, 200],
  );
});

test("a private entry is found by its author only", async () => {
  const term = word("garnet");
  const entry = await createEntry(alice, orgA, { title: term, permissions: "private" });
  assert.deepEqual(ids(await search(keyAlice.publicToken, { q: term })), [entry.id]);
  assert.equal((await search(keyCarol.publicToken, { q: term })).found, 0);
  // Made shared by an update, it reaches the rest of the organization.
  await alice.call("dailyCreate", { id: entry.id, organizationId: orgA, permissions: "organization" });
  assert.deepEqual(ids(await search(keyCarol.publicToken, { q: term })), [entry.id]);
});

test("an update replaces the indexed copy", async () => {
  const before = word("onyx");
  const after = word("opal");
  const entry = await createEntry(alice, orgA, { title: before });
  await alice.call("dailyCreate", { id: entry.id, organizationId: orgA, title: after, content: doc(`now ${after}`) });
  assert.equal((await search(keyAlice.publicToken, { q: before })).found, 0);
  const result = await search(keyAlice.publicToken, { q: after });
  assert.deepEqual(ids(result), [entry.id]);
  assert.equal(result.hits[0].document.contentAsString, `now ${after}`);
  assert.ok(result.hits[0].document.updatedAt._seconds >= entry.updatedAt._seconds);
});

test("a removed entry disappears from the index", async () => {
  const term = word("jasper");
  const [kept, removed] = [
    await createEntry(alice, orgA, { title: term }),
    await createEntry(alice, orgA, { title: term }),
  ];
  assert.deepEqual(ids(await search(keyAlice.publicToken, { q: term })).sort(), [kept.id, removed.id].sort());
  await alice.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [removed.id] });
  assert.deepEqual(ids(await search(keyAlice.publicToken, { q: term })), [kept.id]);
  // A removal refused for rights leaves the index alone too.
  await assert.rejects(carol.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [kept.id] }), {
    code: "functions/permission-denied",
  });
  assert.deepEqual(ids(await search(keyAlice.publicToken, { q: term })), [kept.id]);
});

function task(owner, title, tags, status = "TODO") {
  return owner
    .call("dailyCreate", {
      id: null,
      organizationId: orgA,
      title,
      content: doc(""),
      attributes: { daily: { type: "task" } },
      properties: { WORK: { status: { value: { id: status, category: "Active" } }, assignee: { value: [owner.uid] } } },
      taskTags: tags,
      permissions: "organization",
    })
    .then((reply) => reply.widget);
}

// The tasks page's section query: status, assignee, archived; tags searched with the title.
const sectionQuery = (q, assignees, status = "TODO") => ({
  q,
  query_by: "title,taskTags.name",
  filter_by: `properties.WORK.status.value.id:=[${status}]&&properties.WORK.assignee.value:=[${assignees.join(", ")}]&&archived:=false`,
  sort_by: "updatedAt._seconds:desc",
  per_page: "20",
  page: "1",
  exclude_fields: "",
});

test("tag renames and removals across the organization reach the index", async () => {
  const oldTag = word("urgent");
  const newTag = word("critical");
  const other = word("later");
  const mine = await task(alice, "Fix the heater", [
    { id: "t1", name: oldTag, color: "#ff0000" },
    { id: "t2", name: other, color: "#00ff00" },
  ]);
  const theirs = await task(carol, "Call the plumber", [{ id: "t9", name: oldTag, color: "#ff0000" }]);
  const team = [alice.uid, carol.uid];
  assert.deepEqual(
    ids(await search(keyAlice.publicToken, sectionQuery(oldTag, team))).sort(),
    [mine.id, theirs.id].sort(),
  );
  assert.deepEqual(ids(await search(keyAlice.publicToken, sectionQuery(oldTag, [alice.uid]))), [mine.id]);

  await alice.call("dailyInit", {
    type: "UPDATE_ALL_ORGANIZATION_TAGS",
    organizationId: orgA,
    tagsToUpdate: [{ id: "t1", name: newTag, color: "#aa00aa", oldName: oldTag }],
  });
  assert.equal((await search(keyAlice.publicToken, sectionQuery(oldTag, team))).found, 0);
  const renamed = await search(keyAlice.publicToken, sectionQuery(newTag, team));
  assert.deepEqual(ids(renamed).sort(), [mine.id, theirs.id].sort());
  const heater = renamed.hits.find((h) => h.document.id === mine.id).document;
  assert.deepEqual(heater.taskTags, [
    { id: "t1", name: newTag, color: "#aa00aa" },
    { id: "t2", name: other, color: "#00ff00" },
  ]);

  await carol.call("dailyInit", {
    type: "UPDATE_ALL_ORGANIZATION_TAGS",
    organizationId: orgA,
    tagsToUpdate: [{ id: "t2", name: other, color: "#00ff00", removed: true }],
  });
  assert.equal((await search(keyAlice.publicToken, sectionQuery(other, team))).found, 0);
  const { uniqueTaskTags } = await alice.call("dailyInit", { type: "GET_ALL_ORGANIZATION_TAGS", organizationId: orgA });
  const names = uniqueTaskTags.map((t) => t.name);
  assert.ok(names.includes(newTag) && !names.includes(oldTag) && !names.includes(other), names.join(", "));
});

test("the tag update is refused outside the organization and for malformed changes", async () => {
  const tag = word("blocked");
  const kept = await task(alice, "Keep me", [{ id: "k", name: tag, color: "#123456" }]);
  const cases = [
    [bob, { organizationId: orgA, tagsToUpdate: [{ name: "x", oldName: tag }] }, "functions/permission-denied"],
    [alice, { organizationId: orgA, tagsToUpdate: [] }, "functions/invalid-argument"],
    [alice, { organizationId: orgA, tagsToUpdate: [{ name: "x" }] }, "functions/invalid-argument"],
    [
      alice,
      { organizationId: orgA, tagsToUpdate: [{ name: "x", oldName: tag, color: "red" }] },
      "functions/invalid-argument",
    ],
  ];
  for (const [user, payload, code] of cases) {
    await assert.rejects(
      user.call("dailyInit", { type: "UPDATE_ALL_ORGANIZATION_TAGS", ...payload }),
      { code },
      JSON.stringify(payload),
    );
  }
  assert.deepEqual(ids(await search(keyAlice.publicToken, sectionQuery(tag, [alice.uid]))), [kept.id]);
});
