// `surveys`: an organization's own questionnaires. GET and DELETE name only the survey, so they look
// in the organization given, else the caller's active one, else his other organizations; a survey
// that only organizations he is not in hold is refused.
import { fail } from "../framework/errors";
import { requireMember, requireWritable, Caller } from "../framework/callable";
import { MAX_TITLE_LENGTH } from "../framework/limits";
import {
  Payload,
  boundedText,
  boundedTextList,
  isObject,
  optionalBoolean,
  rejectUnknownKeys,
  requireObject,
  requireString,
} from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { roleOf } from "../store/members";
import { StoredSurvey, deleteSurvey as removeSurvey, saveSurvey, surveysOf, surveysWithId } from "../store/surveys";
import { findUser } from "../store/users";

const QUESTION_TYPES = [
  "single_choice",
  "multiple_choice",
  "textarea",
  "rating",
  "scale",
  "numeric_scale",
  "yes_no",
  "checkbox",
  "short_text",
];
const SURVEY_FIELDS = ["id", "title", "description", "scale", "questions", "organizationId"];
const QUESTION_FIELDS = [
  "category",
  "description",
  "type",
  "required",
  "options",
  "placeholder",
  "scale",
  "min",
  "max",
  "step",
  "labels",
];
const MAX_ID_LENGTH = 128;
const MAX_DESCRIPTION_LENGTH = 10_000;
const MAX_QUESTIONS = 200;
const MAX_CHOICES = 50;
const MAX_CHOICE_LENGTH = 500;

function optionalNumber(record: Record<string, unknown>, field: string, name: string): void {
  const value = record[field];
  if (value !== undefined && value !== null && (typeof value !== "number" || !Number.isFinite(value))) {
    fail("invalid-argument", `${name} must be a number`);
  }
}

function checkQuestion(question: unknown, name: string): void {
  if (!isObject(question)) fail("invalid-argument", `${name} must be an object`);
  rejectUnknownKeys(question, name, QUESTION_FIELDS);
  if (typeof question.type !== "string" || !QUESTION_TYPES.includes(question.type)) {
    fail("invalid-argument", `${name}.type must be one of ${QUESTION_TYPES.join(", ")}`);
  }
  boundedText(question, "category", MAX_TITLE_LENGTH, `${name}.category`);
  boundedText(question, "description", MAX_DESCRIPTION_LENGTH, `${name}.description`);
  boundedText(question, "placeholder", MAX_CHOICE_LENGTH, `${name}.placeholder`);
  optionalBoolean(question, "required", `${name}.required`);
  boundedTextList(question, "options", MAX_CHOICES, MAX_CHOICE_LENGTH, `${name}.options`);
  boundedTextList(question, "scale", MAX_CHOICES, MAX_CHOICE_LENGTH, `${name}.scale`);
  for (const field of ["min", "max", "step"]) optionalNumber(question, field, `${name}.${field}`);
  if (question.labels !== undefined && question.labels !== null) {
    if (!isObject(question.labels)) fail("invalid-argument", `${name}.labels must be an object`);
    rejectUnknownKeys(question.labels, `${name}.labels`, ["min", "max"]);
    boundedText(question.labels, "min", MAX_CHOICE_LENGTH, `${name}.labels.min`);
    boundedText(question.labels, "max", MAX_CHOICE_LENGTH, `${name}.labels.max`);
  }
}

function checkSurvey(survey: Record<string, unknown>): void {
  rejectUnknownKeys(survey, "survey", SURVEY_FIELDS);
  boundedText(survey, "id", MAX_ID_LENGTH, "survey.id");
  if (survey.id === "") fail("invalid-argument", "survey.id must be a non-empty text or absent");
  boundedText(survey, "title", MAX_TITLE_LENGTH, "survey.title");
  boundedText(survey, "description", MAX_DESCRIPTION_LENGTH, "survey.description");
  boundedTextList(survey, "scale", MAX_CHOICES, MAX_CHOICE_LENGTH, "survey.scale");
  const questions = survey.questions;
  if (questions === undefined || questions === null) return;
  if (!Array.isArray(questions) || questions.length > MAX_QUESTIONS) {
    fail("invalid-argument", `survey.questions must be a list of at most ${MAX_QUESTIONS} questions`);
  }
  questions.forEach((question, index) => checkQuestion(question, `survey.questions[${index}]`));
}

// The organization a request names (the caller must belong to it), else his active one, if any.
function organizationOf(payload: Payload, caller: Caller): string | null {
  const named = payload.organizationId;
  if (named !== undefined && named !== null) {
    const organizationId = requireString(payload, "organizationId");
    requireMember(organizationId, caller.uid);
    return organizationId;
  }
  const active = findUser(caller.uid)?.active_organization_id ?? null;
  if (active === null || roleOf(active, caller.uid) === null) return null;
  requireWritable(active);
  return active;
}

function surveyOf(stored: StoredSurvey) {
  return { ...stored.record, id: stored.id };
}

// The caller's survey of this id, preferring the organization the request is about.
function findOwnSurvey(surveyId: string, organizationId: string | null, caller: Caller): StoredSurvey | null {
  const found = surveysWithId(surveyId);
  const mine = found.filter((survey) => roleOf(survey.organizationId, caller.uid) !== null);
  const chosen = mine.find((survey) => survey.organizationId === organizationId) ?? mine[0];
  if (chosen) return chosen;
  if (found.length > 0) fail("permission-denied", "This survey belongs to another organization");
  return null;
}

function surveyIdOf(payload: Payload): string {
  const surveyId = requireString(payload, "surveyId");
  boundedText(payload, "surveyId", MAX_ID_LENGTH);
  return surveyId;
}

export function fetchSurveys(payload: Payload, caller: Caller) {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  return surveysOf(organizationId).map(surveyOf);
}

export function getSurvey(payload: Payload, caller: Caller) {
  const surveyId = surveyIdOf(payload);
  const stored = findOwnSurvey(surveyId, organizationOf(payload, caller), caller);
  return stored ? surveyOf(stored) : null;
}

export function upsertSurvey(payload: Payload, caller: Caller) {
  const survey = requireObject(payload, "survey");
  checkSurvey(survey);
  const organizationId = organizationOf(payload, caller);
  if (organizationId === null) fail("invalid-argument", "organizationId must name the survey's organization");
  if (
    survey.organizationId !== undefined &&
    survey.organizationId !== null &&
    survey.organizationId !== organizationId
  ) {
    fail("invalid-argument", "survey.organizationId must be the organization the request is about");
  }
  const { id, ...fields } = survey;
  const stored: StoredSurvey = {
    organizationId,
    id: typeof id === "string" ? id : newId(),
    record: { ...fields, organizationId },
  };
  saveSurvey(stored, caller.uid, Date.now());
  return surveyOf(stored);
}

// Deleting an id the caller's organizations do not hold (a built-in template's, say) changes nothing.
export function deleteSurvey(payload: Payload, caller: Caller) {
  const surveyId = surveyIdOf(payload);
  const organizationId = organizationOf(payload, caller);
  inTransaction(() => {
    const stored = findOwnSurvey(surveyId, organizationId, caller);
    if (stored) requireWritable(stored.organizationId);
    if (stored) removeSurvey(stored.organizationId, stored.id);
  });
  return { success: true };
}
