import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, createEntry, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

// Alice belongs to A only; Bob owns B. Every call of Alice's that names B or B's records must fail
// or read as missing, and B must be unchanged afterwards.
let alice, bob, orgA, orgB, widgetB;
before(async () => {
  alice = await newUser("Alice");
  bob = await newUser("Bob");
  orgA = await newOrganization(alice, "A");
  orgB = await newOrganization(bob, "B");
  widgetB = await createEntry(bob, orgB, { title: "B's entry" });
});

const attempts = () => [
  ["INIT_APP of B", "dailyInit", { type: "INIT_APP", setOrganizationId: orgB, appName: "ostrelle" }],
  [
    "FETCH_DATA in B",
    "dailyInit",
    { type: "FETCH_DATA", setOrganizationId: orgB, widgets: [widgetB.id], workspaces: [] },
  ],
  ["PROFILE_UPDATE in B", "dailyInit", { type: "PROFILE_UPDATE", setOrganizationId: orgB, attributes: { role: "x" } }],
  ["REMOVE_WIDGET of B's entry", "dailyInit", { type: "REMOVE_WIDGET", widgets: [widgetB.id] }],
  ["create an entry in B", "dailyCreate", { id: null, organizationId: orgB, title: "intruder", content: "" }],
  ["update B's entry naming B", "dailyCreate", { id: widgetB.id, organizationId: orgB, title: "changed" }],
  ["update B's entry naming A", "dailyCreate", { id: widgetB.id, organizationId: orgA, title: "changed" }],
  ["custom token for B", "dailyUser", { type: "CREATE_CUSTOM_TOKEN", organizationId: orgB }],
  [
    "ORGANIZATION_UPDATE of B",
    "dailyOrganization",
    { type: "ORGANIZATION_UPDATE", organizationId: orgB, attributes: { name: "taken" } },
  ],
  [
    "ORGANIZATION_DAILY_UPDATE of B",
    "dailyOrganization",
    { type: "ORGANIZATION_DAILY_UPDATE", organizationId: orgB, attributes: { coreBehaviour: [{ vision: "x" }] } },
  ],
  ["INVITATION_CREATE for B", "dailyInvitation", { type: "INVITATION_CREATE", organizationId: orgB, force: true }],
];

test("a member of A is refused every call on B", async () => {
  for (const [name, callable, payload] of attempts()) {
    const failure = await errorOf(alice.call(callable, payload));
    assert.equal(failure.code, "functions/permission-denied", name);
  }
});

test("B's records read as missing when asked for through A", async () => {
  const { widgets } = await alice.call("dailyInit", {
    type: "FETCH_DATA",
    setOrganizationId: orgA,
    widgets: [widgetB.id],
    workspaces: [],
  });
  assert.deepEqual(widgets, [{ id: widgetB.id, exists: false }]);
});

test("B is unchanged after the attempts", async () => {
  const reply = await bob.call("dailyInit", { type: "INIT_APP", setOrganizationId: orgB, appName: "ostrelle" });
  assert.equal(reply.activeOrganization.name, "B");
  assert.deepEqual(
    reply.posts.map((p) => [p.id, p.title]),
    [[widgetB.id, "B's entry"]],
  );
  assert.deepEqual(
    reply.collaborators.map((c) => c.uid),
    [bob.uid],
  );
  assert.equal(reply.organizationDailyAttributes.coreBehaviour.length, 1);
});

test("a plain member may not change the organization", async () => {
  const { invitations } = await bob.call("dailyInvitation", { type: "INVITATION_CREATE", organizationId: orgB });
  const carol = await newUser("Carol");
  await carol.call("dailyInvitation", { type: "INVITATION_ACCEPT", code: invitations.at(-1).code });
  for (const [type, attributes] of [
    ["ORGANIZATION_UPDATE", { name: "x" }],
    ["ORGANIZATION_DAILY_UPDATE", { coreBehaviour: [{}] }],
  ]) {
    const failure = await errorOf(carol.call("dailyOrganization", { type, organizationId: orgB, attributes }));
    assert.equal(failure.code, "functions/permission-denied", type);
  }
});
