import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, createEntry, doc, errorOf, join, closeAll } from "./helpers.mjs";

after(closeAll);

const fetchData = (user, organizationId, widgets) =>
  user.call("dailyInit", { type: "FETCH_DATA", setOrganizationId: organizationId, widgets, workspaces: [] });
const init = (user, setOrganizationId) =>
  user.call("dailyInit", { type: "INIT_APP", setOrganizationId, appName: "ostrelle" });

test("an entry is created with its derived fields, updated, and removed", async () => {
  const owner = await newUser("Author");
  const organizationId = await newOrganization(owner);
  const before = Math.floor(Date.now() / 1000);
  const reply = await owner.call("dailyCreate", {
    id: null,
    organizationId,
    workspaceId: null,
    title: "Monday",
    content: doc("First line", "Second line"),
    attributes: { label: "daily-update", daily: { type: "today", hours: 8 } },
    permissions: "organization",
    dueDate: null,
    priority: null,
    timeOnTask: null,
    taskTags: null,
    ownerId: "someone-else",
    source: "forged",
    commentsCount: 99,
  });
  assert.equal(reply.success, true);
  const widget = reply.widget;
  assert.equal(typeof widget.id, "string");
  assert.equal(widget.ownerId, owner.uid, "the owner comes from the login");
  assert.equal(widget.source, "daily");
  assert.equal(widget.commentsCount, 0);
  assert.equal(widget.contentAsString, "First line\nSecond line");
  assert.deepEqual(JSON.parse(widget.contentAsJsonString), JSON.parse(doc("First line", "Second line")));
  for (const field of ["createdAt", "updatedAt"]) {
    assert.deepEqual(Object.keys(widget[field]).sort(), ["_nanoseconds", "_seconds"]);
    assert.ok(widget[field]._seconds >= before);
  }

  const [row] = (await fetchData(owner, organizationId, [widget.id])).widgets;
  assert.equal(row.exists, true);
  assert.deepEqual(row.data, widget);

  const updated = (
    await owner.call("dailyCreate", {
      id: widget.id,
      organizationId,
      attributes: { daily: { type: "today", hours: 4 } },
    })
  ).widget;
  assert.equal(updated.attributes.label, "daily-update", "top-level attribute keys merge");
  assert.equal(updated.attributes.daily.hours, 4);
  assert.deepEqual(updated.createdAt, widget.createdAt);
  assert.equal(updated.contentAsString, widget.contentAsString);

  await owner.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [widget.id] });
  assert.deepEqual((await fetchData(owner, organizationId, [widget.id])).widgets, [{ id: widget.id, exists: false }]);
  assert.deepEqual((await init(owner, organizationId)).posts, []);
});

test("a task lands in the task hits, and property groups sent replace their old values", async () => {
  const owner = await newUser("Tasker");
  const organizationId = await newOrganization(owner);
  const task = await createEntry(owner, organizationId, {
    title: "Ship it",
    content: undefined,
    attributes: { daily: { type: "task" } },
    properties: { WORK: { status: { value: { id: "TODO" } }, priority: { value: "high" } }, OTHER: { x: 1 } },
  });
  assert.equal(task.contentAsString, "");
  const updated = (
    await owner.call("dailyCreate", {
      id: task.id,
      organizationId,
      properties: { WORK: { status: { value: { id: "COMPLETED" } } } },
    })
  ).widget;
  assert.deepEqual(updated.properties, { WORK: { status: { value: { id: "COMPLETED" } } }, OTHER: { x: 1 } });
  const reply = await init(owner, organizationId);
  assert.deepEqual(reply.posts, []);
  assert.deepEqual(
    reply.tasks.results[0].hits.map((h) => [h.document.id, h.text_match]),
    [[task.id, 0]],
  );
  assert.equal(reply.tasks.results[0].found, 1);
});

test("a task's status id must be one the client knows, on create and on update", async () => {
  const owner = await newUser("Statuses");
  const organizationId = await newOrganization(owner);
  const withStatus = (status) => ({ attributes: { daily: { type: "task" } }, properties: { WORK: { status } } });
  const task = await createEntry(
    owner,
    organizationId,
    withStatus({ value: { id: "IN_PROGRESS", category: "Active" } }),
  );
  assert.equal(task.properties.WORK.status.value.id, "IN_PROGRESS");
  const refused = [
    [{ value: { id: "todo" } }, "properties.WORK.status.value.id"],
    [{ value: { id: "in-progress", category: "Active" } }, "properties.WORK.status.value.id"],
    [{ value: { category: "Active" } }, "properties.WORK.status.value.id"],
    [{ value: "done" }, "properties.WORK.status.value"],
    ["TODO", "properties.WORK.status"],
  ];
  for (const [status, field] of refused) {
    for (const write of [
      () => createEntry(owner, organizationId, withStatus(status)),
      () => owner.call("dailyCreate", { id: task.id, organizationId, ...withStatus(status) }),
    ]) {
      const error = await errorOf(write());
      assert.equal(error.code, "functions/invalid-argument", JSON.stringify(status));
      assert.match(error.message, new RegExp(`^${field.replaceAll(".", "\\.")} must be`), JSON.stringify(status));
    }
  }
  const [kept] = (await fetchData(owner, organizationId, [task.id])).widgets;
  assert.equal(kept.data.properties.WORK.status.value.id, "IN_PROGRESS");
});

test("a created entry keeps a given creation date", async () => {
  const owner = await newUser("Backdater");
  const organizationId = await newOrganization(owner);
  const widget = await createEntry(owner, organizationId, { createdAt: "2025-03-04T05:06:07.250Z" });
  assert.deepEqual(widget.createdAt, {
    _seconds: Date.parse("2025-03-04T05:06:07Z") / 1000,
    _nanoseconds: 250_000_000,
  });
});

test("private entries are seen by their author only; others may not change or remove entries", async () => {
  const owner = await newUser("Private Author");
  const organizationId = await newOrganization(owner);
  const colleague = await newUser("Colleague");
  const { invitations } = await owner.call("dailyInvitation", {
    type: "INVITATION_CREATE",
    organizationId,
    force: false,
  });
  await colleague.call("dailyInvitation", { type: "INVITATION_ACCEPT", code: invitations.at(-1).code });

  const secret = await createEntry(owner, organizationId, {
    title: "secret",
    permissions: "private",
    attributes: { label: "private-meeting-notes" },
  });
  const shared = await createEntry(owner, organizationId, { title: "shared" });

  assert.deepEqual(
    (await init(colleague, organizationId)).posts.map((p) => p.id),
    [shared.id],
  );
  assert.deepEqual(
    (await init(owner, organizationId)).posts.map((p) => p.id),
    [shared.id, secret.id],
  );
  const rows = (await fetchData(colleague, organizationId, [secret.id, shared.id, "no-such-id"])).widgets;
  assert.deepEqual(
    rows.map((r) => [r.id, r.exists]),
    [
      [secret.id, false],
      [shared.id, true],
      ["no-such-id", false],
    ],
  );

  const change = await errorOf(
    colleague.call("dailyCreate", { id: shared.id, organizationId, attributes: { label: "x" } }),
  );
  assert.equal(change.code, "functions/permission-denied");
  const removal = await errorOf(colleague.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [shared.id] }));
  assert.equal(removal.code, "functions/permission-denied");
  assert.equal((await fetchData(owner, organizationId, [shared.id])).widgets[0].exists, true);
});

test("FETCH_MY_WIDGETS_BY_LABEL_ID answers the caller's own entries of that channel only", async () => {
  const owner = await newUser("Channel Author");
  const organizationId = await newOrganization(owner);
  const colleague = await newUser("Channel Colleague");
  const { invitations } = await owner.call("dailyInvitation", {
    type: "INVITATION_CREATE",
    organizationId,
    force: false,
  });
  await colleague.call("dailyInvitation", { type: "INVITATION_ACCEPT", code: invitations.at(-1).code });
  await init(owner, organizationId);
  await init(colleague, organizationId);

  const meeting = { label: "private-meeting-notes", daily: { type: "note" } };
  const mine = await createEntry(owner, organizationId, { title: "mine", permissions: "private", attributes: meeting });
  await createEntry(owner, organizationId, { title: "elsewhere" });
  await createEntry(colleague, organizationId, { title: "theirs", permissions: "private", attributes: meeting });

  const ask = (user) =>
    user.call("dailyInit", {
      type: "FETCH_MY_WIDGETS_BY_LABEL_ID",
      labelId: "private-meeting-notes",
      appName: "ostrelle",
    });
  const { data } = await ask(owner);
  assert.deepEqual(
    data.map((w) => w.id),
    [mine.id],
  );
  assert.equal(data[0].ownerId, owner.uid);
  assert.deepEqual(JSON.parse(data[0].content), JSON.parse(doc("Hello")));
  assert.deepEqual(
    (await ask(colleague)).data.map((w) => w.title),
    ["theirs"],
  );
  const missing = await errorOf(owner.call("dailyInit", { type: "FETCH_MY_WIDGETS_BY_LABEL_ID", appName: "ostrelle" }));
  assert.equal(missing.code, "functions/invalid-argument");
});

test("a task's assignees change its status, priority, due date and assignees; the rest stays with its author", async () => {
  const author = await newUser("Task Author");
  const organizationId = await newOrganization(author);
  const [assignee, bystander] = await Promise.all([newUser("Assignee"), newUser("Bystander")]);
  await join(author, assignee, organizationId);
  await join(author, bystander, organizationId);
  const value = (v, by = author.uid) => ({ value: v, updatedAt: new Date().toISOString(), lastUpdateBy: by });
  const work = {
    status: value({ id: "TODO", category: "Active" }),
    priority: value(null),
    assignee: value([author.uid, assignee.uid]),
    estimate: value(3),
  };
  const task = await createEntry(author, organizationId, {
    title: "Shared task",
    attributes: { daily: { type: "task" } },
    properties: { WORK: work },
  });
  const stored = async () => (await fetchData(author, organizationId, [task.id])).widgets[0].data;
  const withWork = (changes) => ({ WORK: { ...work, ...changes } });
  const row = (properties) => ({ id: task.id, organizationId, properties });

  // What the task row sends, and what the task editor sends with the properties changed.
  const allowed = [
    ["status", row(withWork({ status: value({ id: "COMPLETED", category: "Completed" }, assignee.uid) }))],
    ["priority", row(withWork({ priority: value("HIGH", assignee.uid) }))],
    ["due date", row(withWork({ dueDate: value("Mon Jun 15 2026 00:00:00 GMT+0000", assignee.uid) }))],
    [
      "the editor's whole request",
      {
        ...row(withWork({ priority: value("LOW", assignee.uid) })),
        title: "Shared task",
        content: doc("Hello"),
        workspaceId: null,
        dueDate: null,
        priority: null,
        timeOnTask: null,
        taskTags: null,
        attributes: { daily: { type: "task" } },
        permissions: "organization",
      },
    ],
  ];
  for (const [name, payload] of allowed) {
    const reply = await assignee.call("dailyCreate", payload);
    assert.equal(reply.success, true, name);
    assert.deepEqual((await stored()).properties, payload.properties, name);
  }

  const refused = [
    ["a bystander's status", bystander, row(withWork({ status: value({ id: "BACKLOG" }, bystander.uid) }))],
    ["the title", assignee, { id: task.id, organizationId, title: "Renamed" }],
    ["the description", assignee, { id: task.id, organizationId, content: doc("Rewritten") }],
    ["the channel", assignee, { id: task.id, organizationId, attributes: { label: "daily-update" } }],
    ["another task property", assignee, row(withWork({ estimate: value(8, assignee.uid) }))],
    ["another property group", assignee, row({ ...withWork({}), OTHER: { x: 1 } })],
  ];
  const before = await stored();
  for (const [name, user, payload] of refused) {
    assert.equal((await errorOf(user.call("dailyCreate", payload))).code, "functions/permission-denied", name);
  }
  const removal = await errorOf(assignee.call("dailyInit", { type: "REMOVE_WIDGET", widgets: [task.id] }));
  assert.equal(removal.code, "functions/permission-denied");
  assert.deepEqual(await stored(), before, "refused changes leave the task as it was");

  // An assignee may hand the task on; then he is a bystander himself.
  await assignee.call("dailyCreate", row(withWork({ assignee: value([bystander.uid], assignee.uid) })));
  assert.equal(
    (await errorOf(assignee.call("dailyCreate", row(withWork({ priority: value("CRITICAL", assignee.uid) }))))).code,
    "functions/permission-denied",
  );
  assert.equal((await bystander.call("dailyCreate", row(withWork({ priority: value("CRITICAL") })))).success, true);
});
