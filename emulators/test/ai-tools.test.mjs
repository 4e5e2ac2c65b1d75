import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, join, createEntry, doc, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

const run = (user, toolId, args, organizationId) => user.call("executeAiTool", { toolId, args, organizationId });

test("the service tools return what the caller may see of their organization", async () => {
  const owner = await newUser("Owner");
  const member = await newUser("Member");
  const organizationId = await newOrganization(owner);
  await join(owner, member, organizationId);
  const today = { attributes: { label: "daily-update", daily: { type: "today" } } };
  const ownNote = await createEntry(owner, organizationId, { title: "Owner note", content: doc("Plans") });
  const ownDaily = await createEntry(owner, organizationId, { ...today, title: "Owner daily" });
  const memberDaily = await createEntry(member, organizationId, { ...today, title: "Member daily" });
  const memberPrivate = await createEntry(member, organizationId, { title: "Secret", permissions: "private" });
  await createEntry(owner, organizationId, { attributes: { label: "__uncategorized", daily: { type: "task" } } });

  const ids = async (toolId, user = owner, args = {}) =>
    (await run(user, toolId, args, organizationId)).map((entry) => entry.id).sort();
  assert.deepEqual(await ids("getUserEntries"), [ownNote.id, ownDaily.id].sort());
  assert.deepEqual(await ids("getTodayTypeEntries"), [ownDaily.id]);
  assert.deepEqual(await ids("getTodayTypeTeamEntries"), [ownDaily.id, memberDaily.id].sort());
  assert.deepEqual(
    await ids("getTeamEntries"),
    [ownNote.id, ownDaily.id, memberDaily.id].sort(),
    "another member's private entry and tasks stay out",
  );
  assert.deepEqual(await ids("getUserEntries", member), [memberDaily.id, memberPrivate.id].sort());
  assert.deepEqual(
    await ids("getTeamEntries", owner, { daysRange: 3 }),
    [ownNote.id, ownDaily.id, memberDaily.id].sort(),
  );
  const [entry] = await run(owner, "getUserEntries", { daysRange: 0 }, organizationId).then((list) =>
    list.filter((item) => item.id === ownNote.id),
  );
  assert.deepEqual(Object.keys(entry).sort(), ["content", "createdAt", "id", "ownerId", "title", "type"]);
  assert.equal(entry.content, "Plans");
});

test("executeAiTool refuses unknown tools, bad arguments, outsiders and a missing login", async () => {
  const owner = await newUser("Owner");
  const outsider = await newUser("Outsider");
  const organizationId = await newOrganization(owner);
  const cases = [
    ["a client-side tool name", owner, { toolId: "createTask", args: {}, organizationId }, "invalid-argument"],
    ["an inherited property name", owner, { toolId: "constructor", args: {}, organizationId }, "invalid-argument"],
    ["no tool", owner, { args: {}, organizationId }, "invalid-argument"],
    ["arguments that are a list", owner, { toolId: "getUserEntries", args: [], organizationId }, "invalid-argument"],
    [
      "an unknown argument",
      owner,
      { toolId: "getUserEntries", args: { uid: outsider.uid }, organizationId },
      "invalid-argument",
    ],
    [
      "a fractional day count",
      owner,
      { toolId: "getUserEntries", args: { daysRange: 1.5 }, organizationId },
      "invalid-argument",
    ],
    [
      "a huge day count",
      owner,
      { toolId: "getUserEntries", args: { daysRange: 100000 }, organizationId },
      "invalid-argument",
    ],
    [
      "a day count as text",
      owner,
      { toolId: "getUserEntries", args: { daysRange: "-7" }, organizationId },
      "invalid-argument",
    ],
    ["no organization", owner, { toolId: "getUserEntries", args: {}, organizationId: null }, "invalid-argument"],
    [
      "a caller outside the organization",
      outsider,
      { toolId: "getTeamEntries", args: {}, organizationId },
      "permission-denied",
    ],
  ];
  for (const [name, user, payload, code] of cases) {
    assert.equal((await errorOf(user.call("executeAiTool", payload))).code, `functions/${code}`, name);
  }
  const { newClient } = await import("./helpers.mjs");
  const anonymous = newClient();
  assert.equal(
    (await errorOf(anonymous.call("executeAiTool", { toolId: "getUserEntries", args: {}, organizationId }))).code,
    "functions/unauthenticated",
  );
});
