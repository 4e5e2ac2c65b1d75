import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { newTeam, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

// Reports are written by the service itself, through its checked path (as the seed command does).
const { writeReport } = createRequire(import.meta.url)("../functions/lib/actions/reports.js");

const ai = (user, method, fields) => user.call("dailyAi", { method, ...fields });
const chat = (user, method, fields) => user.call("dailyAiChat", { method, ...fields });

async function team() {
  const { owner, member, outsider, organizationId, otherOrganization } = await newTeam();
  const result = JSON.stringify({ insights: "Busy week", items: [{ title: "A", follow_up: ["Do it"] }] });
  const mine = writeReport({ organizationId, ownerId: owner.uid, title: "Mine", result, isJson: true });
  const theirs = writeReport({ organizationId, ownerId: member.uid, title: "Theirs", result: "# Hi", isJson: false });
  const shared = writeReport({ organizationId, ownerId: null, title: "Team", result: "## Team", isJson: false });
  const foreign = writeReport({
    organizationId: otherOrganization,
    ownerId: null,
    title: "Elsewhere",
    result: "x",
    isJson: false,
  });
  return { owner, member, outsider, organizationId, otherOrganization, mine, theirs, shared, foreign };
}

test("ALL_REPORTS answers the caller's own reports as my and the organization's as team", async () => {
  const { owner, member, organizationId, mine, theirs, shared } = await team();
  const all = await ai(owner, "ALL_REPORTS", { organizationId });
  assert.deepEqual(all.my, [mine]);
  assert.deepEqual(all.team, [shared]);
  assert.deepEqual(Object.keys(mine).sort(), ["createdAt", "id", "isJson", "result", "title"]);
  assert.equal(typeof mine.createdAt._seconds, "number");
  const theirsAll = await ai(member, "ALL_REPORTS", { organizationId });
  assert.deepEqual(theirsAll.my, [theirs]);
  assert.deepEqual(await ai(owner, "GET_REPORT", { organizationId, reportId: shared.id }), { docs: [shared] });
  assert.deepEqual(await ai(owner, "GET_REPORT", { organizationId, reportId: "missing" }), { docs: [] });
});

test("reports of another user or organization are refused when asked for directly", async () => {
  const { owner, outsider, organizationId, otherOrganization, theirs, foreign } = await team();
  const cases = [
    ["another member's report", owner, "GET_REPORT", { organizationId, reportId: theirs.id }],
    ["another organization's report", owner, "GET_REPORT", { organizationId, reportId: foreign.id }],
    ["a report list of an organization not joined", owner, "ALL_REPORTS", { organizationId: otherOrganization }],
    ["an outsider's report list", outsider, "ALL_REPORTS", { organizationId }],
  ];
  for (const [name, user, method, fields] of cases) {
    assert.equal((await errorOf(ai(user, method, fields))).code, "functions/permission-denied", name);
  }
});

test("REPORT_ACTION_STORE upserts by id and keeps one action per label; GET_ALL answers the caller's", async () => {
  const { owner, member, organizationId, mine, shared } = await team();
  const kept = await chat(owner, "REPORT_ACTION_STORE", {
    label: "Do it",
    reportId: mine.id,
    organizationId,
    state: "initial",
  });
  assert.equal(kept.success, true);
  const action = kept.reportAction;
  assert.ok(action.id);
  assert.deepEqual(action, { id: action.id, label: "Do it", reportId: mine.id, organizationId, state: "initial" });
  const hidden = await chat(owner, "REPORT_ACTION_STORE", { ...action, state: "hidden" });
  assert.deepEqual(hidden.reportAction, { ...action, state: "hidden" });
  const again = await chat(owner, "REPORT_ACTION_STORE", {
    label: "Do it",
    reportId: shared.id,
    organizationId,
    state: "initial",
  });
  assert.equal(again.reportAction.id, action.id, "the same label from another report is the same action");
  await chat(owner, "REPORT_ACTION_STORE", { label: "Other", reportId: shared.id, organizationId, state: "initial" });
  const all = await chat(owner, "REPORT_ACTION_GET_ALL", { organizationId });
  assert.equal(all.success, true);
  assert.deepEqual(
    all.reportActions.map((item) => [item.label, item.state]),
    [
      ["Do it", "initial"],
      ["Other", "initial"],
    ],
  );
  assert.deepEqual((await chat(member, "REPORT_ACTION_GET_ALL", { organizationId })).reportActions, []);
});

test("report actions are refused for other users' actions and reports and for bad fields", async () => {
  const { owner, member, outsider, organizationId, mine, theirs, foreign } = await team();
  const { reportAction } = await chat(owner, "REPORT_ACTION_STORE", {
    label: "Keep",
    reportId: mine.id,
    organizationId,
    state: "initial",
  });
  const base = { label: "Keep", reportId: mine.id, organizationId, state: "initial" };
  const cases = [
    ["a member rewrites the owner's action", member, { ...reportAction, state: "hidden" }, "permission-denied"],
    ["a member keeps from the owner's report", member, base, "permission-denied"],
    ["a follow-up of another user's report", owner, { ...base, reportId: theirs.id }, "permission-denied"],
    ["a follow-up of another organization's report", owner, { ...base, reportId: foreign.id }, "permission-denied"],
    ["an outsider", outsider, base, "permission-denied"],
    ["an unknown action id", owner, { ...base, id: "missing" }, "not-found"],
    ["an unknown report", owner, { ...base, reportId: "missing" }, "not-found"],
    ["an unknown state", owner, { ...base, state: "done" }, "invalid-argument"],
    ["no label", owner, { ...base, label: "" }, "invalid-argument"],
    ["a label too long", owner, { ...base, label: "x".repeat(1001) }, "invalid-argument"],
    ["an unknown field", owner, { ...base, uid: member.uid }, "invalid-argument"],
  ];
  for (const [name, user, fields, code] of cases) {
    assert.equal((await errorOf(chat(user, "REPORT_ACTION_STORE", fields))).code, `functions/${code}`, name);
  }
  const unknown = await errorOf(chat(owner, "REPORT_ACTION_STORE", { ...base, uid: member.uid }));
  assert.match(unknown.message, /^uid is not a field/, "the message names the field");
  assert.equal(
    (await errorOf(chat(outsider, "REPORT_ACTION_GET_ALL", { organizationId }))).code,
    "functions/permission-denied",
  );
  const [stored] = (await chat(owner, "REPORT_ACTION_GET_ALL", { organizationId })).reportActions;
  assert.equal(stored.state, "initial", "no refused write changed it");
});

test("agents are made by any member and changed only by their maker", async () => {
  const { owner, member, outsider, organizationId } = await team();
  const made = await ai(owner, "AI_CREATE_CHARACTER", {
    organizationId,
    name: "Helper",
    characterDescription: "Helps",
    system_message: "Be brief.",
    skills: ["writing"],
  });
  assert.equal(made.success, true);
  assert.equal(made.character.visibility, "organization");
  assert.equal(made.character.voice, "alloy");
  const id = made.character.id;
  const changed = await ai(owner, "AI_UPDATE_CHARACTER", {
    organizationId,
    id,
    name: "Helper 2",
    visibility: "private",
  });
  assert.deepEqual(
    [changed.character.id, changed.character.name, changed.character.visibility, changed.character.skills],
    [id, "Helper 2", "private", ["writing"]],
  );
  const cases = [
    ["a member changes it", member, "AI_UPDATE_CHARACTER", { organizationId, id, name: "Mine" }, "permission-denied"],
    ["an outsider makes one", outsider, "AI_CREATE_CHARACTER", { organizationId, name: "X" }, "permission-denied"],
    [
      "an unknown visibility",
      owner,
      "AI_CREATE_CHARACTER",
      { organizationId, name: "X", visibility: "all" },
      "invalid-argument",
    ],
    ["skills as text", owner, "AI_CREATE_CHARACTER", { organizationId, name: "X", skills: "a" }, "invalid-argument"],
    ["no name", owner, "AI_CREATE_CHARACTER", { organizationId }, "invalid-argument"],
    ["an unknown agent", owner, "AI_UPDATE_CHARACTER", { organizationId, id: "missing", name: "X" }, "not-found"],
  ];
  for (const [name, user, method, fields, code] of cases) {
    assert.equal((await errorOf(ai(user, method, fields))).code, `functions/${code}`, name);
  }
});
