// What the callables read: sizes, nesting and shapes beyond what the client writes are refused
// with "invalid-argument" naming the field, before anything is stored.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import Database from "better-sqlite3";
import {
  settings,
  newUser,
  newOrganization,
  createEntry,
  doc,
  errorOf,
  join,
  databaseFile,
  closeAll,
} from "./helpers.mjs";

after(closeAll);

const MAX_DEPTH = 100;
const MAX_DOCUMENT_BYTES = 1024 * 1024;
const MAX_COMMENT_BYTES = 64 * 1024;
const TEN_MB = 10 * 1024 * 1024;

// The callable protocol by hand, for requests the SDK cannot build (it encodes recursively) or
// should not have to: the body is sent as the text given.
async function rawCall(user, name, body) {
  const token = await user.auth.currentUser.getIdToken();
  const url = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}/${name}`;
  const reply = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body,
  });
  const answer = await reply.json();
  return answer.error ? { code: answer.error.status, message: answer.error.message } : { result: answer.result };
}

// `[` nested `depth` times, as JSON text: the cheapest deep value.
const nestedList = (depth) => "[".repeat(depth) + "]".repeat(depth);

// A document that nests `depth` levels, itself included.
const nestedDocument = (depth) => ({ type: "doc", content: JSON.parse(nestedList(depth - 1)) });

// An object that nests `depth` levels, itself included.
function nestedObject(depth) {
  let value = {};
  for (let level = 1; level < depth; level++) value = { a: value };
  return value;
}

function documentOfBytes(bytes) {
  const frame = JSON.stringify({
    type: "doc",
    content: [{ type: "paragraph", content: [{ type: "text", text: "" }] }],
  });
  return {
    type: "doc",
    content: [{ type: "paragraph", content: [{ type: "text", text: "x".repeat(bytes - frame.length) }] }],
  };
}

let author, stranger, organization, foreignOrganization, entry, foreignChannel;

before(async () => {
  author = await newUser("Author");
  stranger = await newUser("Stranger");
  organization = await newOrganization(author);
  foreignOrganization = await newOrganization(stranger);
  entry = await createEntry(author, organization);
  foreignChannel = await stranger.call("labels", {
    actionType: "UPSERT_LABEL",
    label: { organizationId: foreignOrganization, name: "Theirs" },
  });
});

function entryRequest(fields) {
  return { id: null, organizationId: organization, title: "Entry", content: doc("Hello"), ...fields };
}

function commentRequest(comment) {
  return { actionType: "ADD_COMMENT", newComment: { resourceId: entry.id, resourceType: "widget", comment } };
}

test("requests too large or too deep are refused naming the field", async () => {
  const deepComment = (depth) =>
    `{"data":{"actionType":"ADD_COMMENT","newComment":{"resourceId":"${entry.id}","comment":{"type":"doc","content":${nestedList(depth)}}}}}`;
  const cases = [
    [
      "a 10 MB note",
      "dailyCreate",
      JSON.stringify({ data: entryRequest({ content: doc("x".repeat(TEN_MB)) }) }),
      /^content /,
    ],
    ["a 10 MB title", "dailyCreate", JSON.stringify({ data: entryRequest({ title: "x".repeat(TEN_MB) }) }), /^title /],
    [
      "a 10 MB comment",
      "dailyReactions",
      JSON.stringify({ data: commentRequest(JSON.parse(doc("x".repeat(TEN_MB)))) }),
      /^newComment\.comment /,
    ],
    [
      "content 5,000 deep",
      "dailyCreate",
      JSON.stringify({
        data: entryRequest({ content: `{"type":"doc","content":${nestedList(5000)}}` }),
      }),
      /^content nests/,
    ],
    [
      "attributes 5,000 deep",
      "dailyCreate",
      `{"data":{"id":null,"organizationId":"${organization}","attributes":{"x":${nestedList(5000)}}}}`,
      /^attributes\.x nests/,
    ],
    [
      "attributes 2,000 deep",
      "dailyCreate",
      `{"data":{"id":null,"organizationId":"${organization}","attributes":{"x":${nestedList(2000)}}}}`,
      /^attributes\.x nests/,
    ],
    ["a comment 5,000 deep", "dailyReactions", deepComment(5000), /^newComment\.comment nests/],
    ["a comment 2,000 deep", "dailyReactions", deepComment(2000), /^newComment\.comment nests/],
    ["a request 5,000 deep", "dailyInit", `{"data":${nestedList(5000)}}`, /^the request nests/],
  ];
  for (const [name, callable, body, field] of cases) {
    const reply = await rawCall(author, callable, body);
    assert.equal(reply.code, "INVALID_ARGUMENT", name);
    assert.match(reply.message, field, name);
  }
  const { widgets } = await author.call("dailyInit", {
    type: "FETCH_DATA",
    setOrganizationId: organization,
    widgets: [entry.id],
  });
  assert.equal(widgets[0].data.commentsCount, 0, "no refused comment was stored");
});

test("fields are accepted at their limits and refused beyond them or in the wrong shape", async () => {
  const nested = await author.call("dailyCreate", entryRequest({ content: JSON.stringify(nestedDocument(MAX_DEPTH)) }));
  const large = await author.call(
    "dailyCreate",
    entryRequest({ content: JSON.stringify(documentOfBytes(MAX_DOCUMENT_BYTES)), title: "t".repeat(500) }),
  );
  assert.equal(large.widget.title.length, 500);
  assert.equal(Buffer.byteLength(large.widget.contentAsJsonString), MAX_DOCUMENT_BYTES);
  // The request may nest MAX_DEPTH levels (the request, attributes, then these); a comment on such an
  // entry still updates its count.
  const deep = await author.call("dailyCreate", entryRequest({ attributes: { deep: nestedObject(MAX_DEPTH - 2) } }));
  for (const target of [nested.widget, deep.widget]) {
    await author.call("dailyReactions", {
      actionType: "ADD_COMMENT",
      newComment: { resourceId: target.id, comment: documentOfBytes(MAX_COMMENT_BYTES) },
    });
  }
  const { widgets } = await author.call("dailyInit", {
    type: "FETCH_DATA",
    setOrganizationId: organization,
    widgets: [nested.widget.id, deep.widget.id],
  });
  assert.deepEqual(
    widgets.map((w) => w.data.commentsCount),
    [1, 1],
  );

  const emojis = ["🙂", "👩🏻‍❤️‍💋‍👨🏼", "🇩🇪", "1️⃣", "🏴󠁧󠁢󠁥󠁮󠁧󠁿", "❤️", ""];
  const template = JSON.stringify(documentOfBytes(MAX_DOCUMENT_BYTES));
  const fullest = await author.call("labels", {
    actionType: "UPSERT_LABEL",
    label: { organizationId: organization, name: "Fullest", description: "d".repeat(500), period: 365, template },
  });
  assert.deepEqual([fullest.period, fullest.template.length], [365, template.length]);
  await author.call("labels", { actionType: "DELETE_LABEL", uid: author.uid, labelId: fullest.id });

  // Channel names are unique within the organization, so each one differs in its first letter.
  for (const [index, emoji] of emojis.entries()) {
    const name = String(index).padEnd(100, "n");
    const saved = await author.call("labels", {
      actionType: "UPSERT_LABEL",
      label: { organizationId: organization, name, emoji },
    });
    assert.deepEqual([saved.name, saved.emoji], [name, emoji]);
  }

  const taskOf = (fields) => entryRequest({ attributes: { daily: { type: "task" } }, ...fields });
  const assigned = (uids) => ({
    properties: { WORK: { assignee: { value: uids, updatedAt: new Date().toISOString() } } },
  });
  const tagChange = (name) => ({
    type: "UPDATE_ALL_ORGANIZATION_TAGS",
    organizationId: organization,
    tagsToUpdate: [{ name, oldName: "old" }],
  });
  const channel = (fields) => ({
    actionType: "UPSERT_LABEL",
    label: { organizationId: organization, name: "Channel", ...fields },
  });
  const cases = [
    ["dailyCreate", entryRequest({ content: JSON.stringify(documentOfBytes(MAX_DOCUMENT_BYTES + 1)) }), /^content /],
    ["dailyCreate", entryRequest({ content: JSON.stringify(nestedDocument(MAX_DEPTH + 1)) }), /^content nests/],
    ["dailyCreate", entryRequest({ attributes: { deep: nestedObject(MAX_DEPTH - 1) } }), /^attributes\.deep nests/],
    [
      "dailyCreate",
      entryRequest({ content: JSON.stringify({ type: "paragraph", text: "# Verify your account" }) }),
      /^content /,
    ],
    ["dailyCreate", entryRequest({ content: { type: "markdown", content: [] } }), /^content /],
    ["dailyCreate", entryRequest({ title: "x".repeat(501) }), /^title /],
    ["dailyCreate", entryRequest({ title: { text: "x" } }), /^title /],
    ["dailyCreate", entryRequest({ dueDate: { day: 1 } }), /^dueDate /],
    ["dailyCreate", taskOf({ taskTags: "urgent" }), /^taskTags /],
    [
      "dailyCreate",
      taskOf({ taskTags: [{ id: "t", name: "x".repeat(101), color: "#aabbcc" }] }),
      /^taskTags\[0\]\.name /,
    ],
    ["dailyCreate", taskOf({ taskTags: [{ id: "t", name: "ok", color: "red; x" }] }), /^taskTags\[0\]\.color /],
    ["dailyCreate", taskOf(assigned([stranger.uid])), /^properties\.WORK\.assignee .*members/],
    ["dailyCreate", taskOf(assigned("everyone")), /^properties\.WORK\.assignee /],
    ["dailyCreate", entryRequest({ attributes: { label: { id: "x" } } }), /^attributes\.label /],
    ["dailyReactions", commentRequest(documentOfBytes(MAX_COMMENT_BYTES + 1)), /^newComment\.comment /],
    ["dailyReactions", commentRequest({ type: "paragraph", content: [] }), /^newComment\.comment /],
    [
      "dailyReactions",
      { actionType: "ADD_REACTION", reaction: { resourceId: entry.id, resourceType: "widget", value: "x".repeat(65) } },
      /^reaction\.value may be at most 64 /,
    ],
    ["dailyInit", tagChange("x".repeat(101)), /^tagsToUpdate\[0\]\.name /],
    ["labels", channel({ name: "x".repeat(101) }), /^label\.name /],
    ["labels", channel({ emoji: "🙂🙂" }), /^label\.emoji /],
    ["labels", channel({ emoji: "A" }), /^label\.emoji /],
    ["labels", channel({ emoji: "A\u20e3" }), /^label\.emoji /],
    ["labels", channel({ emoji: "🙂" + "\u0301".repeat(200) }), /^label\.emoji /],
    ["labels", channel({ emoji: 7 }), /^label\.emoji /],
    ["labels", channel({ icon: "A" }), /^label\.icon /],
    ["labels", channel({ description: "d".repeat(501) }), /^label\.description /],
    ["labels", channel({ templateTitle: { text: "x" } }), /^label\.templateTitle /],
    ["labels", channel({ period: 366 }), /^label\.period /],
    ["labels", channel({ period: 1.5 }), /^label\.period /],
    ["labels", channel({ period: "7" }), /^label\.period /],
    ["labels", channel({ templateEnabled: "yes" }), /^label\.templateEnabled /],
    ["labels", channel({ template: "Yesterday:" }), /^label\.template /],
    ["labels", channel({ template: JSON.stringify({ type: "paragraph", content: [] }) }), /^label\.template /],
    ["labels", channel({ template: JSON.stringify(documentOfBytes(MAX_DOCUMENT_BYTES + 1)) }), /^label\.template /],
  ];
  for (const [callable, payload, field] of cases) {
    const name = `${callable} ${JSON.stringify(payload).slice(0, 160)}`;
    const failure = await errorOf(author.call(callable, payload));
    assert.equal(failure.code, "functions/invalid-argument", name);
    assert.match(failure.message, field, name);
  }
});

test("an entry may name only its own organization's channel and members", async () => {
  const member = await newUser("Member");
  await join(author, member, organization);
  const assigned = (uids) => ({
    attributes: { daily: { type: "task" } },
    properties: { WORK: { assignee: { value: uids, updatedAt: new Date().toISOString() } } },
  });
  const task = await createEntry(author, organization, assigned([author.uid, member.uid]));

  const foreignLabel = { attributes: { label: foreignChannel.id } };
  for (const payload of [entryRequest(foreignLabel), { id: entry.id, organizationId: organization, ...foreignLabel }]) {
    const failure = await errorOf(author.call("dailyCreate", payload));
    assert.equal(failure.code, "functions/permission-denied", JSON.stringify(payload));
  }
  const reassigned = await errorOf(
    author.call("dailyCreate", { id: task.id, organizationId: organization, ...assigned([member.uid, stranger.uid]) }),
  );
  assert.equal(reassigned.code, "functions/invalid-argument");

  // A member who has left stays on the task's list through an edit that does not change it.
  const db = new Database(databaseFile());
  try {
    db.prepare("DELETE FROM members WHERE organization_id = ? AND uid = ?").run(organization, member.uid);
  } finally {
    db.close();
  }
  const edited = await author.call("dailyCreate", {
    id: task.id,
    organizationId: organization,
    title: "Still assigned",
    ...assigned([author.uid, member.uid]),
  });
  assert.deepEqual(edited.widget.properties.WORK.assignee.value, [author.uid, member.uid]);
});
