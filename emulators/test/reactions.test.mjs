import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, createEntry, errorOf, closeAll, join } from "./helpers.mjs";

after(closeAll);

const reactions = (user, actionType, payload) => user.call("dailyReactions", { actionType, ...payload });
const text = (value) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: value }] }] });
const newComment = (entry, value, parentId = null, ownerId = "forged") => ({
  newComment: { resourceId: entry.id, resourceType: "widget", comment: text(value), ownerId, parentId },
});
const init = (user, setOrganizationId) =>
  user.call("dailyInit", { type: "INIT_APP", setOrganizationId, appName: "ostrelle" });
const fetchEntry = async (user, organizationId, id) =>
  (
    await user.call("dailyInit", {
      type: "FETCH_DATA",
      setOrganizationId: organizationId,
      widgets: [id],
      workspaces: [],
    })
  ).widgets[0].data;

let author, guest, outsider, organizationId;
before(async () => {
  author = await newUser("Author Person");
  guest = await newUser("Guest Person");
  outsider = await newUser("Outsider");
  organizationId = await newOrganization(author);
  await join(author, guest, organizationId);
});

test("comments: the author comes from the login, the thread is flat and newest first, the count is kept", async () => {
  const entry = await createEntry(author, organizationId);
  const first = await reactions(guest, "ADD_COMMENT", newComment(entry, "first"));
  assert.equal(first.ownerId, guest.uid, "the payload's ownerId is ignored");
  assert.equal(first.resourceId, entry.id);
  assert.equal(first.parentId, null);
  assert.equal(typeof first.createdAt._seconds, "number");
  const reply = await reactions(author, "ADD_COMMENT", newComment(entry, "reply", first.id));
  const reply2 = await reactions(guest, "ADD_COMMENT", newComment(entry, "deeper", reply.id));

  const thread = await reactions(author, "FETCH_COMMENTS", { resourceId: entry.id });
  assert.deepEqual(
    thread.map((c) => [c.id, c.parentId]),
    [
      [reply2.id, reply.id],
      [reply.id, first.id],
      [first.id, null],
    ],
  );
  assert.equal((await fetchEntry(guest, organizationId, entry.id)).commentsCount, 3);
  assert.deepEqual((await reactions(guest, "GET_COMMENT", { commentId: reply.id })).comment, text("reply"));

  const other = await createEntry(guest, organizationId);
  assert.equal(
    (await errorOf(reactions(author, "ADD_COMMENT", newComment(other, "x", first.id)))).code,
    "functions/invalid-argument",
    "an answer stays in its parent's entry",
  );
  assert.equal((await errorOf(reactions(outsider, "ADD_COMMENT", newComment(entry, "x")))).code, "functions/not-found");
  assert.equal(
    (await errorOf(reactions(outsider, "FETCH_COMMENTS", { resourceId: entry.id }))).code,
    "functions/not-found",
  );
  assert.equal(await reactions(outsider, "GET_COMMENT", { commentId: first.id }), null);
});

test("comments: only the author updates, removes or marks a comment; removal lowers the count", async () => {
  const entry = await createEntry(author, organizationId);
  const mine = await reactions(guest, "ADD_COMMENT", newComment(entry, "guest's"));
  const alone = await reactions(guest, "ADD_COMMENT", newComment(entry, "alone"));
  for (const [action, payload] of [
    ["UPDATE_COMMENT", { commentId: mine.id, comment: text("forged") }],
    ["REMOVE_COMMENT", { commentId: mine.id }],
    ["MARK_COMMENT_AS_DELETED", { commentId: mine.id }],
  ]) {
    assert.equal((await errorOf(reactions(author, action, payload))).code, "functions/permission-denied", action);
  }
  const unchanged = await reactions(guest, "GET_COMMENT", { commentId: mine.id });
  assert.deepEqual(unchanged.comment, text("guest's"));
  assert.equal(unchanged.isDeleted, false);

  await reactions(guest, "UPDATE_COMMENT", { commentId: mine.id, comment: text("edited") });
  assert.deepEqual((await reactions(author, "GET_COMMENT", { commentId: mine.id })).comment, text("edited"));

  await reactions(guest, "REMOVE_COMMENT", { commentId: alone.id });
  assert.equal(await reactions(guest, "GET_COMMENT", { commentId: alone.id }), null);
  assert.equal((await fetchEntry(author, organizationId, entry.id)).commentsCount, 1);

  await reactions(author, "ADD_COMMENT", newComment(entry, "answer", mine.id));
  await reactions(guest, "MARK_COMMENT_AS_DELETED", { commentId: mine.id });
  const marked = (await reactions(author, "FETCH_COMMENTS", { resourceId: entry.id })).find((c) => c.id === mine.id);
  assert.equal(marked.isDeleted, true);
  assert.equal(marked.comment, null, "a deleted comment keeps no text");
  assert.equal(
    (await errorOf(reactions(guest, "UPDATE_COMMENT", { commentId: mine.id, comment: text("back") }))).code,
    "functions/failed-precondition",
  );
});

test("comments: removing one that has answers marks it deleted, so its answers keep their parent", async () => {
  const entry = await createEntry(author, organizationId);
  const parent = await reactions(guest, "ADD_COMMENT", newComment(entry, "question"));
  const answer = await reactions(author, "ADD_COMMENT", newComment(entry, "answer", parent.id));
  await reactions(guest, "REMOVE_COMMENT", { commentId: parent.id });
  const thread = await reactions(author, "FETCH_COMMENTS", { resourceId: entry.id });
  assert.deepEqual(
    thread.map((c) => [c.id, c.parentId, c.isDeleted, c.comment]),
    [
      [answer.id, parent.id, false, text("answer")],
      [parent.id, null, true, null],
    ],
  );
  assert.equal((await fetchEntry(author, organizationId, entry.id)).commentsCount, thread.length);
  // An answer without answers of its own goes for good.
  await reactions(author, "REMOVE_COMMENT", { commentId: answer.id });
  assert.deepEqual(
    (await reactions(author, "FETCH_COMMENTS", { resourceId: entry.id })).map((c) => c.id),
    [parent.id],
  );
});

test("reactions: a member adds and removes only his own, adding twice keeps one", async () => {
  const entry = await createEntry(author, organizationId);
  const reaction = { resourceId: entry.id, resourceType: "widget", type: "emoji", value: "👍" };
  await reactions(guest, "ADD_REACTION", { reaction });
  const twice = await reactions(guest, "ADD_REACTION", { reaction });
  assert.deepEqual(twice.reactions, { "👍": [guest.uid] });
  const both = await reactions(author, "ADD_REACTION", { reaction });
  assert.deepEqual(both.reactions, { "👍": [guest.uid, author.uid] });

  const removed = await reactions(author, "REMOVE_REACTION", { reaction: { ...reaction, uid: guest.uid } });
  assert.deepEqual(removed.reactions, { "👍": [guest.uid] }, "the caller's reaction goes, not the payload's uid");
  const again = await reactions(author, "REMOVE_REACTION", { reaction });
  assert.deepEqual(again.reactions, { "👍": [guest.uid] });
  assert.equal((await errorOf(reactions(outsider, "ADD_REACTION", { reaction }))).code, "functions/not-found");
});

test("reactions: every asked id is answered, and a comment's entry comes from the comment", async () => {
  const entry = await createEntry(author, organizationId);
  const other = await createEntry(author, organizationId);
  const comment = await reactions(guest, "ADD_COMMENT", newComment(entry, "c"));
  const bare = await reactions(guest, "ADD_COMMENT", newComment(entry, "bare"));
  // Added from a chip: no mapped id at all. And one with a forged mapped id.
  await reactions(author, "ADD_REACTION", {
    reaction: { resourceId: comment.id, resourceType: "comment", type: "emoji", value: "😂" },
  });
  await reactions(guest, "ADD_REACTION", {
    reaction: {
      resourceId: comment.id,
      resourceType: "comment",
      type: "emoji",
      value: "❤️",
      mappedResourceId: other.id,
      mappedResourceType: "widget",
    },
  });

  const mapped = await reactions(author, "FETCH_REACTIONS", {
    mappedResourceIds: [entry.id],
    mappedResourceType: "widget",
    reactionType: "emoji",
  });
  assert.deepEqual(Object.keys(mapped).sort(), [bare.id, comment.id].sort());
  assert.deepEqual(mapped[comment.id].reactions, { "😂": [author.uid], "❤️": [guest.uid] });
  assert.deepEqual(mapped[bare.id].reactions, {});
  const forged = await reactions(author, "FETCH_REACTIONS", {
    mappedResourceIds: [other.id],
    mappedResourceType: "widget",
  });
  assert.deepEqual(forged, {});

  const batch = await reactions(guest, "FETCH_REACTIONS", {
    reactionType: "emoji",
    resourceIds: [entry.id, "no-such-id", comment.id],
    resourceType: "widget",
    mappedResourceType: null,
  });
  assert.deepEqual(Object.keys(batch).sort(), [entry.id, "no-such-id", comment.id].sort());
  assert.deepEqual(batch["no-such-id"].reactions, {});
  assert.deepEqual(batch[comment.id].reactions, { "😂": [author.uid], "❤️": [guest.uid] });
  const hidden = await reactions(outsider, "FETCH_REACTIONS", { resourceIds: [comment.id], resourceType: "comment" });
  assert.deepEqual(hidden[comment.id].reactions, {}, "an outsider learns nothing");
});

test("notifications: comments and reactions on someone else's entry, never on one's own", async () => {
  const entry = await createEntry(author, organizationId, { title: "Notify me" });
  const before = (await init(author, organizationId)).notifications.length;
  await reactions(author, "ADD_COMMENT", newComment(entry, "own"));
  await reactions(author, "ADD_REACTION", {
    reaction: { resourceId: entry.id, resourceType: "widget", type: "emoji", value: "🎉" },
  });
  assert.equal((await init(author, organizationId)).notifications.length, before);

  const comment = await reactions(guest, "ADD_COMMENT", newComment(entry, "hi"));
  const reaction = { resourceId: entry.id, resourceType: "widget", type: "emoji", value: "👍" };
  await reactions(guest, "ADD_REACTION", { reaction });
  await reactions(guest, "ADD_REACTION", { reaction });
  const fresh = (await init(author, organizationId)).notifications.slice(
    0,
    (await init(author, organizationId)).notifications.length - before,
  );
  assert.deepEqual(
    fresh.map((n) => [n.type, n.resourceId, n.resourceType, n.fromUid, n.organizationId]).sort(),
    [
      ["comment", entry.id, "widget", guest.uid, organizationId],
      ["reaction", entry.id, "widget", guest.uid, organizationId],
    ].sort(),
    "one notification per new comment or reaction; adding again is silent",
  );
  for (const n of fresh) {
    assert.equal(typeof n.title, "string");
    assert.equal(typeof n.createdAt._seconds, "number");
  }

  await reactions(author, "ADD_REACTION", {
    reaction: { resourceId: comment.id, resourceType: "comment", type: "emoji", value: "❤️" },
  });
  const guestNotes = (await init(guest, organizationId)).notifications;
  assert.ok(
    guestNotes.some(
      (n) =>
        n.type === "reaction" &&
        n.resourceType === "comment" &&
        n.resourceId === comment.id &&
        n.fromUid === author.uid,
    ),
    "a reaction on a comment tells the comment's author",
  );
});
