import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newClient, newUser, newOrganization, errorOf, closeAll, settings } from "./helpers.mjs";

after(closeAll);

const CALLABLES = {
  dailyInit: { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" },
  dailyCreate: { id: null, organizationId: "x" },
  dailyUser: { type: "NOTIFY_USER_REGISTRATION", appName: "ostrelle" },
  dailyOrganization: { type: "ORGANIZATION_CREATE", name: "x" },
  dailyInvitation: { type: "INVITATION_GET", code: "x" },
};

test("every callable refuses a call without login", async () => {
  const anonymous = newClient();
  for (const [name, payload] of Object.entries(CALLABLES)) {
    const failure = await errorOf(anonymous.call(name, payload));
    assert.equal(failure.code, "functions/unauthenticated", name);
  }
});

test("malformed payloads are refused with a message naming the field", async () => {
  const user = await newUser("Sloppy");
  const org = await newOrganization(user);
  const cases = [
    ["dailyInit", {}, /type/],
    ["dailyInit", { type: "NO_SUCH_ACTION" }, /type "NO_SUCH_ACTION"/],
    ["dailyInit", { type: "toString" }, /type "toString"/],
    ["dailyInit", { type: 7 }, /type/],
    ["dailyInit", { type: "INIT_APP", setOrganizationId: 12 }, /setOrganizationId/],
    ["dailyInit", { type: "FETCH_DATA", setOrganizationId: org, widgets: "abc" }, /widgets/],
    ["dailyInit", { type: "FETCH_DATA", setOrganizationId: org, widgets: [1] }, /widgets/],
    ["dailyInit", { type: "REMOVE_WIDGET", widgets: [] }, /widgets/],
    ["dailyInit", { type: "PROFILE_UPDATE", setOrganizationId: org, attributes: [] }, /attributes/],
    ["dailyInit", { type: "PROFILE_UPDATE", setOrganizationId: org, attributes: { labelsState: 3 } }, /labelsState/],
    ["dailyCreate", { id: null }, /organizationId/],
    ["dailyCreate", { id: null, organizationId: org, content: "{not json" }, /content/],
    ["dailyCreate", { id: null, organizationId: org, attributes: "label" }, /attributes/],
    ["dailyCreate", { id: null, organizationId: org, permissions: "everyone" }, /permissions/],
    ["dailyCreate", { id: null, organizationId: org, createdAt: "yesterday-ish" }, /createdAt/],
    ["dailyUser", { type: "DELETE_EVERYTHING" }, /type/],
    ["dailyOrganization", { type: "ORGANIZATION_CREATE", name: "   " }, /name/],
    [
      "dailyOrganization",
      { type: "ORGANIZATION_UPDATE", organizationId: org, attributes: { owners: ["x"] } },
      /attributes\.owners/,
    ],
    [
      "dailyOrganization",
      { type: "ORGANIZATION_UPDATE", organizationId: org, attributes: { archived: "yes" } },
      /archived/,
    ],
    [
      "dailyOrganization",
      { type: "ORGANIZATION_DAILY_UPDATE", organizationId: org, attributes: { coreBehaviour: [] } },
      /coreBehaviour/,
    ],
    ["dailyInvitation", { type: "INVITATION_CREATE", organizationId: org, force: "no" }, /force/],
    ["dailyInvitation", { type: "INVITATION_ACCEPT" }, /code/],
  ];
  for (const [name, payload, field] of cases) {
    const failure = await errorOf(user.call(name, payload));
    assert.equal(failure.code, "functions/invalid-argument", `${name} ${JSON.stringify(payload)}`);
    assert.match(failure.message, field, `${name} ${JSON.stringify(payload)}`);
  }
});

test("an update of an unknown entry is not found", async () => {
  const user = await newUser("Lost");
  const org = await newOrganization(user);
  const failure = await errorOf(user.call("dailyCreate", { id: "missing-id", organizationId: org, title: "x" }));
  assert.equal(failure.code, "functions/not-found");
});

// Every callable with the key that names its action and one of its actions, and its region.
const EVERY_CALLABLE = [
  ["dailyInit", { type: "INIT_APP" }],
  ["dailyCreate", {}],
  ["dailyUser", { type: "DELETE_USER_STATUS" }],
  ["dailyOrganization", { type: "ORGANIZATION_CREATE" }],
  ["dailyInvitation", { type: "INVITATION_GET" }],
  ["labels", { actionType: "UPSERT_LABEL" }],
  ["dailyReactions", { actionType: "FETCH_COMMENTS" }],
  ["executeAiTool", {}],
  ["dailyGoals", { actionType: "FETCH_GOALS" }],
  ["dailyAi", { method: "ALL_REPORTS" }],
  ["dailyAiChat", { method: "REPORT_ACTION_GET_ALL" }],
  ["surveys", { actionType: "FETCH_SURVEYS" }, settings.surveysRegion],
  ["slackHelpers", { action: "get-connected-users" }],
  ["JiraCloudFunction", { action: "check-access" }],
];

// The callable protocol by hand: the body is sent as the text given.
async function rawCall(user, name, body, region = settings.region) {
  const token = await user.auth.currentUser.getIdToken();
  const url = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${region}/${name}`;
  const reply = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body,
  });
  const text = await reply.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    return { status: reply.status, text };
  }
  return { status: reply.status, code: answer.error?.status, message: answer.error?.message };
}

// The framework reads an object with "@type" as a typed number and fails on anything else; no
// request of ours holds one, so it is refused before, naming where it is.
test('"@type" anywhere in a request is refused on every callable, naming the field', async () => {
  const user = await newUser("Typed");
  const typed = { "@type": "type.googleapis.com/google.protobuf.Int64Value", value: "not a number" };
  const places = [
    [(request) => ({ ...request, probe: typed }), /^probe holds the key "@type"/],
    [(request) => ({ ...request, label: { members: ["a", typed] } }), /^label\.members\[1\] holds the key "@type"/],
    [(request) => ({ ...request, "@type": "anything" }), /^the request holds the key "@type"/],
    [(request) => ({ ...request, a: { b: { "@type": "", value: 1 } } }), /^a\.b holds the key "@type"/],
  ];
  for (const [name, request, region] of EVERY_CALLABLE) {
    for (const [place, message] of places) {
      const reply = await rawCall(user, name, JSON.stringify({ data: place(request) }), region);
      const what = `${name} ${JSON.stringify(place(request))}`;
      assert.deepEqual([reply.status, reply.code], [400, "INVALID_ARGUMENT"], what);
      assert.match(reply.message, message, what);
    }
  }
  // The Firebase SDK sends such a key as it is, and hears the same.
  const failure = await errorOf(user.call("labels", { actionType: "UPSERT_LABEL", label: { name: typed } }));
  assert.equal(failure.code, "functions/invalid-argument");
  assert.match(failure.message, /^label\.name holds the key "@type"/);
});

test("a body that is not JSON is answered as a callable answers, on every callable", async () => {
  const user = await newUser("Garbled");
  const bodies = [
    ["cut short", '{"data":{"type":'],
    ["not JSON at all", "<html>"],
    ["a single quote", "{'data':{}}"],
  ];
  for (const [name, , region] of EVERY_CALLABLE) {
    for (const [why, body] of bodies) {
      const reply = await rawCall(user, name, body, region);
      assert.deepEqual(
        [reply.status, reply.code, reply.message],
        [400, "INVALID_ARGUMENT", "the request is not JSON"],
        `${name}: ${why}`,
      );
    }
  }
});

test("nested fields are named by their full path", async () => {
  const user = await newUser("Nested");
  const org = await newOrganization(user);
  const cases = [
    ["labels", { actionType: "UPSERT_LABEL", label: { name: "x" } }, /^label\.organizationId must/],
    ["labels", { actionType: "UPSERT_LABEL", label: { name: "x", organizationId: 5 } }, /^label\.organizationId must/],
    ["labels", { actionType: "UPSERT_LABEL", label: { id: 5, name: "x" } }, /^label\.id must/],
    ["dailyGoals", { actionType: "ADD_GOAL", newGoal: { title: "t" } }, /^newGoal\.organizationId must/],
    ["JiraCloudFunction", { action: "update-jira-task", organizationId: org, widget: {} }, /^widget\.id must/],
    ["dailyReactions", { actionType: "ADD_COMMENT", newComment: {} }, /^newComment\.resourceId must/],
    [
      "dailyReactions",
      { actionType: "ADD_COMMENT", newComment: { resourceId: "r", parentId: 3 } },
      /^newComment\.parentId must/,
    ],
    ["dailyReactions", { actionType: "ADD_COMMENT", newComment: { resourceId: "r" } }, /^newComment\.comment must/],
    ["dailyReactions", { actionType: "ADD_REACTION", reaction: { value: "👍" } }, /^reaction\.resourceId must/],
    ["dailyReactions", { actionType: "ADD_REACTION", reaction: { type: 1, value: "👍" } }, /^reaction\.type must/],
    ["dailyReactions", { actionType: "ADD_REACTION", reaction: { resourceId: "r" } }, /^reaction\.value must/],
    [
      "dailyUser",
      { type: "UPDATE_USER_IN_APP_REVIEW", inAppReviewData: { ostrelle: 3 } },
      /^inAppReviewData\.ostrelle must/,
    ],
  ];
  for (const [name, payload, message] of cases) {
    const failure = await errorOf(user.call(name, payload));
    assert.equal(failure.code, "functions/invalid-argument", `${name} ${JSON.stringify(payload)}`);
    assert.match(failure.message, message, `${name} ${JSON.stringify(payload)}`);
  }
});
