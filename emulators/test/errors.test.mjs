import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newClient, newUser, newOrganization, errorOf, closeAll } from "./helpers.mjs";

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
