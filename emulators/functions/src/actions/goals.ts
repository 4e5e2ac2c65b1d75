// `dailyGoals`: the caller's own goal reports in one of his organizations. The assistant writes them
// from the model's processed answers, so every field is bounded and typed here.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { MAX_TITLE_LENGTH } from "../framework/limits";
import {
  Payload,
  boundedText,
  isObject,
  optionalBoolean,
  rejectUnknownKeys,
  requireObject,
  requireString,
  wholeNumber,
} from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { StoredGoal, findGoal, goalOf, goalsOf, insertGoal, updateGoalRecord } from "../store/goals";

// A processed answer or a piece of advice: a few paragraphs at most.
const MAX_ANSWER_LENGTH = 10_000;
const MAX_ID_LENGTH = 128;
const SUMMARY_TEXTS = ["goal", "benefits", "progressIndicator", "nextStep", "feelings"] as const;
const GOAL_FIELDS = [
  "chatId",
  "isManuallyUpdated",
  "title",
  "summary",
  "advice",
  "encouragement",
  "ownerId",
  "organizationId",
] as const;

function checkSummary(goal: Record<string, unknown>, name: string): void {
  if (goal.summary === undefined || goal.summary === null) return;
  if (!isObject(goal.summary)) fail("invalid-argument", `${name}.summary must be an object`);
  const summary = goal.summary;
  rejectUnknownKeys(summary, `${name}.summary`, [...SUMMARY_TEXTS, "currentProgress"]);
  for (const field of SUMMARY_TEXTS) boundedText(summary, field, MAX_ANSWER_LENGTH, `${name}.summary.${field}`);
  const progress = summary.currentProgress;
  if (progress !== undefined && progress !== null) wholeNumber(progress, `${name}.summary.currentProgress`, 0, 100);
}

// The goal's own fields, checked; `ownerId` and `organizationId` are compared by the callers.
function goalFields(goal: Record<string, unknown>, name: string, extra: readonly string[] = []) {
  rejectUnknownKeys(goal, name, [...GOAL_FIELDS, ...extra]);
  boundedText(goal, "chatId", MAX_ID_LENGTH, `${name}.chatId`);
  optionalBoolean(goal, "isManuallyUpdated", `${name}.isManuallyUpdated`);
  boundedText(goal, "title", MAX_TITLE_LENGTH, `${name}.title`);
  boundedText(goal, "advice", MAX_ANSWER_LENGTH, `${name}.advice`);
  boundedText(goal, "encouragement", MAX_ANSWER_LENGTH, `${name}.encouragement`);
  boundedText(goal, "ownerId", MAX_ID_LENGTH, `${name}.ownerId`);
  boundedText(goal, "organizationId", MAX_ID_LENGTH, `${name}.organizationId`);
  checkSummary(goal, name);
  const { ownerId: _owner, organizationId: _organization, id: _id, ...record } = goal;
  return record;
}

// A goal the caller may read and change: his own, in an organization he still belongs to.
function ownGoal(goalId: string, caller: Caller): StoredGoal {
  const stored = findGoal(goalId);
  if (!stored) fail("not-found", "There is no goal with this goalId");
  requireMember(stored.organizationId, caller.uid);
  if (stored.ownerId !== caller.uid) fail("permission-denied", "This goal belongs to another user");
  return stored;
}

export function addGoal(payload: Payload, caller: Caller) {
  const newGoal = requireObject(payload, "newGoal");
  const record = goalFields(newGoal, "newGoal");
  const organizationId = requireString(newGoal, "organizationId", "newGoal.organizationId");
  requireMember(organizationId, caller.uid);
  if (newGoal.ownerId !== undefined && newGoal.ownerId !== null && newGoal.ownerId !== caller.uid) {
    fail("permission-denied", "A goal can only be added for yourself (newGoal.ownerId)");
  }
  const stored: StoredGoal = { id: newId(), organizationId, ownerId: caller.uid, record };
  insertGoal(stored, Date.now());
  return goalOf(stored);
}

export function getGoal(payload: Payload, caller: Caller) {
  return goalOf(ownGoal(requireString(payload, "goalId"), caller));
}

export function fetchGoals(payload: Payload, caller: Caller) {
  const userId = requireString(payload, "userId");
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  if (userId !== caller.uid) fail("permission-denied", "Only your own goals can be fetched (userId)");
  return goalsOf(organizationId, caller.uid);
}

// The whole goal is sent; what it leaves out keeps its stored value.
export function updateGoal(payload: Payload, caller: Caller) {
  const goalId = requireString(payload, "goalId");
  const goal = requireObject(payload, "goal");
  const record = goalFields(goal, "goal", ["id"]);
  if (goal.id !== undefined && goal.id !== null && goal.id !== goalId) {
    fail("invalid-argument", "goal.id must be the goalId or absent");
  }
  return inTransaction(() => {
    const stored = ownGoal(goalId, caller);
    for (const field of ["ownerId", "organizationId"] as const) {
      if (goal[field] !== undefined && goal[field] !== null && goal[field] !== stored[field]) {
        fail("invalid-argument", `goal.${field} cannot be changed`);
      }
    }
    const merged = { ...stored.record, ...record };
    updateGoalRecord(goalId, merged, Date.now());
    return goalOf({ ...stored, record: merged });
  });
}
