import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { signInAgain, settings, closeAll } from "./helpers.mjs";

after(closeAll);

const here = path.dirname(new URL(import.meta.url).pathname);

test("the demo seed's daily update lists its two tasks, each assigned to the demo user with a known status", async () => {
  await promisify(execFile)(process.execPath, [path.join(here, "..", "scripts", "seed.mjs")], { timeout: 90_000 });
  const { email, password } = settings.seed;
  const user = await signInAgain({ email, password });
  const uid = user.auth.currentUser.uid;
  const reply = await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  const organizationId = reply.activeOrganization.id;
  const today = reply.posts.find((post) => post.ownerId === uid && post.attributes?.daily?.type === "today");
  assert.ok(today, "the seed writes today's update");
  const listed = today.attributes.daily.tasks ?? [];
  assert.deepEqual(
    listed.map((task) => task.status),
    ["TODO", "IN_PROGRESS"],
  );
  const { widgets } = await user.call("dailyInit", {
    type: "FETCH_DATA",
    setOrganizationId: organizationId,
    widgets: listed.map((task) => task.id),
    workspaces: [],
  });
  assert.deepEqual(
    widgets.map(({ exists, data }) => [
      exists,
      data?.title,
      data?.properties.WORK.assignee.value,
      data?.properties.WORK.status.value,
    ]),
    [
      [true, "Write the README", [uid], { category: "Active", id: "TODO" }],
      [true, "Record a demo meeting", [uid], { category: "Active", id: "IN_PROGRESS" }],
    ],
  );
});

test("the demo seed writes a structured report of the user's own and a Markdown report of the team's", async () => {
  await promisify(execFile)(process.execPath, [path.join(here, "..", "scripts", "seed.mjs")], { timeout: 90_000 });
  const user = await signInAgain(settings.seed);
  const reply = await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  const organizationId = reply.activeOrganization.id;
  const { my, team } = await user.call("dailyAi", { method: "ALL_REPORTS", organizationId });
  assert.deepEqual(
    [...my, ...team].map((report) => [report.title, report.isJson]),
    [
      ["Your week in review", true],
      ["Team pulse", false],
    ],
    "seeding again adds no second pair",
  );
  const sections = JSON.parse(my[0].result);
  assert.deepEqual(Object.keys(sections), ["insights", "highlights", "reasoning"]);
  assert.ok(sections.highlights.every((item) => Array.isArray(item.follow_up)));
  assert.match(team[0].result, /^## Team pulse/);
  const { docs } = await user.call("dailyAi", { method: "GET_REPORT", organizationId, reportId: my[0].id });
  assert.deepEqual(docs, [my[0]]);
});
