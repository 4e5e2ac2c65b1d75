// The inbox the service writes: comments, reactions and task assignments by someone else, and the
// reports its AI makes, newest first, with titles that are fixed texts. Each check calls the
// callables of two or three members.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { createRequire } from "node:module";
import { newUser, newOrganization, createEntry, doc, join, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

// Reports are written by the service itself, through its checked path (as the seed command does).
const { writeReport } = createRequire(import.meta.url)("../functions/lib/actions/reports.js");

let author, guest, third, org;
before(async () => {
  [author, guest, third] = await Promise.all([newUser("Inbox Author"), newUser("Inbox Guest"), newUser("Third")]);
  org = await newOrganization(author, "Inbox");
  await join(author, guest, org);
  await join(author, third, org);
});

const inbox = async (user) =>
  (await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" })).notifications;
const reactions = (user, actionType, payload) => user.call("dailyReactions", { actionType, ...payload });
const react = (user, resourceId, value) =>
  reactions(user, "ADD_REACTION", { reaction: { resourceId, resourceType: "widget", type: "emoji", value } });
const assigned = (uids) => ({ WORK: { status: { value: { id: "TODO" } }, assignee: { value: uids } } });
const since = (list, seen) => list.filter((n) => !seen.has(n.id));

test("the inbox comes newest first, each title plain text whatever was typed", async () => {
  const entry = await createEntry(author, org, { title: "Inbox entry" });
  const seen = new Set((await inbox(author)).map((n) => n.id));
  await reactions(guest, "ADD_COMMENT", {
    newComment: { resourceId: entry.id, resourceType: "widget", comment: JSON.parse(doc("<b>hi</b>")), parentId: null },
  });
  await react(guest, entry.id, "👍");
  await react(guest, entry.id, '<img src=x onerror="alert(1)">');
  const fresh = since(await inbox(author), seen);
  assert.deepEqual(
    fresh.map((n) => [n.type, n.title, n.fromUid]),
    [
      ["reaction", "Reacted to your post", guest.uid],
      ["reaction", "Reacted 👍 to your post", guest.uid],
      ["comment", "Commented on your post", guest.uid],
    ],
  );
  const times = fresh.map((n) => n.createdAt._seconds * 1e9 + n.createdAt._nanoseconds);
  assert.deepEqual(
    times,
    [...times].sort((a, b) => b - a),
  );
});

test("assigning a task tells each newly assigned member once, never the one who assigns", async () => {
  const seen = new Map();
  for (const user of [author, guest, third]) seen.set(user, new Set((await inbox(user)).map((n) => n.id)));
  const fresh = async (user) => since(await inbox(user), seen.get(user));
  const task = await createEntry(author, org, {
    title: "Water the plants",
    attributes: { daily: { type: "task" } },
    properties: assigned([author.uid, guest.uid]),
  });
  assert.deepEqual(
    (await fresh(guest)).map((n) => [n.type, n.resourceId, n.organizationId, n.fromUid, n.title]),
    [["task", task.id, org, author.uid, "Assigned a task to you"]],
  );
  assert.deepEqual(await fresh(author), []);
  const update = (properties, title = "Water the plants") =>
    author.call("dailyCreate", { id: task.id, organizationId: org, title, properties });
  await update(assigned([author.uid, guest.uid]), "Water all the plants");
  await update(assigned([author.uid, guest.uid, third.uid]));
  assert.equal((await fresh(guest)).length, 1, "staying assigned is no news");
  assert.deepEqual(
    (await fresh(third)).map((n) => [n.type, n.resourceId, n.fromUid]),
    [["task", task.id, author.uid]],
  );
});

test("a member who cannot open the entry hears nothing of it", async () => {
  const { id: channel } = await author.call("labels", {
    actionType: "UPSERT_LABEL",
    label: {
      name: "Closed " + randomUUID().slice(0, 6),
      visibility: "private",
      organizationId: org,
      members: [author.uid],
    },
  });
  const before = new Set((await inbox(guest)).map((n) => n.id));
  await createEntry(author, org, {
    title: "Hidden task",
    attributes: { label: channel, daily: { type: "task" } },
    properties: assigned([guest.uid]),
  });
  await createEntry(author, org, {
    title: "Private task",
    permissions: "private",
    attributes: { daily: { type: "task" } },
    properties: assigned([guest.uid]),
  });
  assert.deepEqual(since(await inbox(guest), before), []);
});

test("a report the service makes tells whoever may read it, and nobody else", async () => {
  const cases = [
    ["a member's own report", guest.uid, "Your report is ready", [guest]],
    ["the organization's report", null, "Your team's report is ready", [author, guest, third]],
  ];
  for (const [name, owner, title, readers] of cases) {
    const seen = new Map();
    for (const user of [author, guest, third]) seen.set(user, new Set((await inbox(user)).map((n) => n.id)));
    const report = writeReport({
      organizationId: org,
      ownerId: owner,
      title: "<b>Week</b> [x](javascript:alert(1))",
      result: "# Week",
      isJson: false,
    });
    for (const user of [author, guest, third]) {
      const told = readers.includes(user);
      assert.deepEqual(
        since(await inbox(user), seen.get(user)).map((n) => [
          n.type,
          n.resourceId,
          n.organizationId,
          n.fromUid,
          n.title,
        ]),
        told ? [["report", report.id, org, undefined, title]] : [],
        `${name}, ${user.displayName}`,
      );
      const read = user.call("dailyAi", { method: "GET_REPORT", organizationId: org, reportId: report.id });
      if (told) assert.deepEqual((await read).docs, [report], `${name}: ${user.displayName} may read it`);
      else assert.equal((await errorOf(read)).code, "functions/permission-denied", `${name}: ${user.displayName}`);
    }
  }
});
