import { test, after } from "node:test";
import assert from "node:assert/strict";
import { getFunctions, connectFunctionsEmulator, httpsCallable } from "firebase/functions";
import { newUser, newOrganization, join, errorOf, closeAll, settings } from "./helpers.mjs";

after(closeAll);

// The web client reaches `surveys` through its default-region functions client.
function surveysOf(user) {
  const functions = getFunctions(user.app, settings.surveysRegion);
  connectFunctionsEmulator(functions, settings.host, settings.ports.functions);
  return async (actionType, fields) => (await httpsCallable(functions, "surveys")({ actionType, ...fields })).data;
}

const survey = (title, extra = {}) => ({
  title,
  description: "How are we doing?",
  scale: ["Never", "Always"],
  questions: [
    { category: "Mood", description: "I like it here.", type: "scale" },
    { category: "Pick", description: "Which?", type: "single_choice", options: ["A", "B"], required: true },
    {
      category: "Range",
      description: "How much?",
      type: "numeric_scale",
      min: 0,
      max: 10,
      step: 1,
      labels: { min: "Low", max: "High" },
    },
  ],
  ...extra,
});

test("surveys are stored, listed, read and deleted in the us-central1 region", async () => {
  const owner = await newUser("Owner");
  const member = await newUser("Member");
  const organizationId = await newOrganization(owner);
  await join(owner, member, organizationId);
  const call = surveysOf(owner);
  assert.deepEqual(await call("FETCH_SURVEYS", { organizationId }), []);
  const stored = await call("UPSERT_SURVEY", { survey: survey("Pulse"), organizationId });
  assert.ok(stored.id);
  assert.deepEqual(stored, { ...survey("Pulse"), organizationId, id: stored.id });
  const template = await call("UPSERT_SURVEY", {
    survey: survey("Ours", { id: "employeeEngagement" }),
    organizationId,
  });
  assert.equal(template.id, "employeeEngagement", "an organization may keep its own version of a template");
  const edited = await call("UPSERT_SURVEY", { survey: { ...stored, title: "Pulse 2" }, organizationId });
  assert.equal(edited.id, stored.id);
  assert.deepEqual(
    (await surveysOf(member)("FETCH_SURVEYS", { organizationId })).map((item) => [item.id, item.title]),
    [
      [stored.id, "Pulse 2"],
      ["employeeEngagement", "Ours"],
    ],
    "every member sees the organization's surveys, in the order they were made",
  );
  assert.equal(
    (await call("GET_SURVEY", { surveyId: stored.id })).title,
    "Pulse 2",
    "found in the active organization",
  );
  assert.equal(await call("GET_SURVEY", { surveyId: "startupLifeQuiz" }), null);
  assert.deepEqual(await call("DELETE_SURVEY", { surveyId: stored.id }), { success: true });
  assert.deepEqual(await call("DELETE_SURVEY", { surveyId: "exampleSurvey" }), { success: true });
  assert.deepEqual(
    (await call("FETCH_SURVEYS", { organizationId })).map((item) => item.id),
    ["employeeEngagement"],
  );
  const europe = await errorOf(owner.call("surveys", { actionType: "FETCH_SURVEYS", organizationId }));
  assert.equal(europe.code, "functions/not-found", "there is no surveys callable in the other region");
});

test("another organization's surveys are refused when asked for directly", async () => {
  const owner = await newUser("Owner");
  const outsider = await newUser("Outsider");
  const organizationId = await newOrganization(owner);
  await newOrganization(outsider);
  const stored = await surveysOf(owner)("UPSERT_SURVEY", { survey: survey("Private"), organizationId });
  const call = surveysOf(outsider);
  const cases = [
    ["the list", "FETCH_SURVEYS", { organizationId }],
    ["one survey", "GET_SURVEY", { surveyId: stored.id }],
    ["one survey named with its organization", "GET_SURVEY", { surveyId: stored.id, organizationId }],
    ["a delete", "DELETE_SURVEY", { surveyId: stored.id }],
    ["a write into it", "UPSERT_SURVEY", { survey: survey("Mine"), organizationId }],
    ["an overwrite by id", "UPSERT_SURVEY", { survey: { ...stored, title: "Taken" }, organizationId }],
  ];
  for (const [name, actionType, fields] of cases) {
    assert.equal((await errorOf(call(actionType, fields))).code, "functions/permission-denied", name);
  }
  assert.equal((await surveysOf(owner)("GET_SURVEY", { surveyId: stored.id })).title, "Private");
});

test("surveys names the field it refuses", async () => {
  const owner = await newUser("Owner");
  const organizationId = await newOrganization(owner);
  const call = surveysOf(owner);
  const question = survey("x").questions[0];
  const cases = [
    ["no survey", { organizationId }, "survey"],
    ["an unknown field", { survey: survey("x", { answers: [] }), organizationId }, "survey.answers"],
    ["a title too long", { survey: survey("x".repeat(501)), organizationId }, "survey.title"],
    ["questions as text", { survey: survey("x", { questions: "q" }), organizationId }, "survey.questions"],
    [
      "an unknown question type",
      { survey: survey("x", { questions: [{ ...question, type: "essay" }] }), organizationId },
      "survey.questions[0].type",
    ],
    [
      "options that are not texts",
      { survey: survey("x", { questions: [{ ...question, options: [1] }] }), organizationId },
      "survey.questions[0].options",
    ],
    [
      "a bound that is text",
      { survey: survey("x", { questions: [{ ...question, min: "0" }] }), organizationId },
      "survey.questions[0].min",
    ],
    [
      "too many questions",
      { survey: survey("x", { questions: Array(201).fill(question) }), organizationId },
      "survey.questions",
    ],
  ];
  for (const [name, fields, field] of cases) {
    const error = await errorOf(call("UPSERT_SURVEY", fields));
    assert.equal(error.code, "functions/invalid-argument", name);
    assert.ok(error.message.includes(field), `${name}: ${error.message}`);
  }
  const noId = await errorOf(call("GET_SURVEY", {}));
  assert.match(noId.message, /surveyId/);
});
