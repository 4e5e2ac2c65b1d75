import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, newTeam, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

const goals = (user, actionType, fields) => user.call("dailyGoals", { actionType, ...fields });

const report = (user, organizationId, title) => ({
  chatId: "chat-1",
  isManuallyUpdated: false,
  title,
  summary: {
    goal: "Learn Rust",
    benefits: "Safer code",
    progressIndicator: "A finished project",
    currentProgress: 20,
    nextStep: "Read the book",
    feelings: "Curious",
  },
  advice: "Write a little every day.",
  encouragement: "You can do it!",
  ownerId: user.uid,
  organizationId,
});

test("goals are added, listed newest first, read and updated by their owner", async () => {
  const owner = await newUser("Owner");
  const organizationId = await newOrganization(owner);
  const first = await goals(owner, "ADD_GOAL", { newGoal: report(owner, organizationId, "First") });
  const second = await goals(owner, "ADD_GOAL", { newGoal: report(owner, organizationId, "Second") });
  assert.ok(first.id && second.id && first.id !== second.id);
  assert.deepEqual(first, { ...report(owner, organizationId, "First"), id: first.id });

  const listed = await goals(owner, "FETCH_GOALS", { userId: owner.uid, organizationId });
  assert.deepEqual(
    listed.map((goal) => goal.title),
    ["Second", "First"],
  );
  assert.deepEqual(await goals(owner, "GET_GOAL", { goalId: first.id }), first);

  const changed = { ...first, summary: { ...first.summary, currentProgress: 100 }, isManuallyUpdated: true };
  const updated = await goals(owner, "UPDATE_GOAL", { goalId: first.id, goal: changed });
  assert.deepEqual(updated, changed);
  assert.deepEqual(await goals(owner, "GET_GOAL", { goalId: first.id }), changed, "the change is stored");
  const init = await owner.call("dailyInit", {
    type: "INIT_APP",
    setOrganizationId: organizationId,
    appName: "ostrelle",
  });
  assert.deepEqual(
    init.goals.map((goal) => goal.id),
    [second.id, first.id],
    "start-up data carries the same goals",
  );
});

test("goals stay their owner's: other members and other organizations are refused", async () => {
  const { owner, member, outsider, organizationId, otherOrganization } = await newTeam();
  const goal = await goals(owner, "ADD_GOAL", { newGoal: report(owner, organizationId, "Mine") });
  const cases = [
    ["a member reads it", member, "GET_GOAL", { goalId: goal.id }, "permission-denied"],
    ["an outsider reads it", outsider, "GET_GOAL", { goalId: goal.id }, "permission-denied"],
    ["a member changes it", member, "UPDATE_GOAL", { goalId: goal.id, goal: { title: "x" } }, "permission-denied"],
    ["a member lists it", member, "FETCH_GOALS", { userId: owner.uid, organizationId }, "permission-denied"],
    [
      "an outsider lists his own there",
      outsider,
      "FETCH_GOALS",
      { userId: outsider.uid, organizationId },
      "permission-denied",
    ],
    [
      "a member adds one for the owner",
      member,
      "ADD_GOAL",
      { newGoal: report(owner, organizationId, "Forged") },
      "permission-denied",
    ],
    [
      "an outsider adds one into the organization",
      outsider,
      "ADD_GOAL",
      { newGoal: report(outsider, organizationId, "Intruder") },
      "permission-denied",
    ],
    [
      "the owner moves it to another organization",
      owner,
      "UPDATE_GOAL",
      { goalId: goal.id, goal: { organizationId: otherOrganization } },
      "invalid-argument",
    ],
    ["an unknown goal", owner, "GET_GOAL", { goalId: "missing" }, "not-found"],
  ];
  for (const [name, user, action, fields, code] of cases) {
    assert.equal((await errorOf(goals(user, action, fields))).code, `functions/${code}`, name);
  }
  assert.deepEqual(await goals(member, "FETCH_GOALS", { userId: member.uid, organizationId }), []);
  assert.equal((await goals(owner, "GET_GOAL", { goalId: goal.id })).title, "Mine", "nothing changed it");
});

test("dailyGoals names the field it refuses", async () => {
  const owner = await newUser("Owner");
  const organizationId = await newOrganization(owner);
  const valid = report(owner, organizationId, "Valid");
  const cases = [
    ["no goal", {}, "newGoal"],
    ["no organization", { newGoal: { ...valid, organizationId: undefined } }, "organizationId"],
    ["an unknown field", { newGoal: { ...valid, role: "owner" } }, "newGoal.role"],
    ["a title that is a number", { newGoal: { ...valid, title: 5 } }, "newGoal.title"],
    ["a title too long", { newGoal: { ...valid, title: "x".repeat(501) } }, "newGoal.title"],
    ["advice too long", { newGoal: { ...valid, advice: "x".repeat(10_001) } }, "newGoal.advice"],
    ["a summary that is text", { newGoal: { ...valid, summary: "done" } }, "newGoal.summary"],
    ["an unknown summary field", { newGoal: { ...valid, summary: { mood: "ok" } } }, "newGoal.summary.mood"],
    ["progress past 100", { newGoal: { ...valid, summary: { currentProgress: 101 } } }, "currentProgress"],
    ["progress as text", { newGoal: { ...valid, summary: { currentProgress: "50" } } }, "currentProgress"],
    ["a manual flag as text", { newGoal: { ...valid, isManuallyUpdated: "yes" } }, "newGoal.isManuallyUpdated"],
  ];
  for (const [name, fields, field] of cases) {
    const error = await errorOf(goals(owner, "ADD_GOAL", fields));
    assert.equal(error.code, "functions/invalid-argument", name);
    assert.match(error.message, new RegExp(field.replace(/[.[\]]/g, "\\$&")), name);
  }
  const goal = await goals(owner, "ADD_GOAL", { newGoal: valid });
  const mismatch = await errorOf(goals(owner, "UPDATE_GOAL", { goalId: goal.id, goal: { ...goal, id: "other" } }));
  assert.equal(mismatch.code, "functions/invalid-argument");
  assert.match(mismatch.message, /goal\.id/);
});
