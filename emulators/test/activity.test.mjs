// Streaks and participation from the daily updates, counted in the organization's time zone. Each
// case has an organization of its own in its zone and seeds past updates by their creation time.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { newUser, newOrganization, createEntry, join, closeAll } from "./helpers.mjs";

after(closeAll);

const DAY = 86_400_000;

const init = (user, setOrganizationId) =>
  user.call("dailyInit", { type: "INIT_APP", setOrganizationId, appName: "ostrelle" });
const stats = (user) => user.call("dailyInit", { type: "FETCH_TEAM_ACTIVITY_STATS", appName: "ostrelle" });

// The moment of a wall-clock time `days` days from today in a zone without clock changes.
function localMoment(zone, days, hours, minutes) {
  const now = Date.now();
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
    })
      .formatToParts(now)
      .map((p) => [p.type, Number(p.value)]),
  );
  const wall = Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour, parts.minute);
  const offset = Math.round((wall - now) / 60_000) * 60_000;
  return new Date(Date.UTC(parts.year, parts.month - 1, parts.day + days, hours, minutes) - offset).toISOString();
}

const dailyUpdate = (user, organizationId, createdAt) =>
  createEntry(user, organizationId, {
    title: "Daily update",
    attributes: { label: "daily-update", daily: { type: "today" } },
    ...(createdAt ? { createdAt } : {}),
  });

// Each update is [days from today, hour, minute] in the zone, or "now".
const CASES = [
  ["three consecutive daily updates, the last today", "UTC", [[-2, 12, 0], [-1, 12, 0], "now"], 3, 1],
  [
    "a streak may end yesterday",
    "UTC",
    [
      [-2, 12, 0],
      [-1, 12, 0],
    ],
    2,
    0,
  ],
  ["a missed day ends the streak", "UTC", [[-3, 12, 0], [-2, 12, 0], "now"], 1, 1],
  [
    "no update since the day before yesterday",
    "UTC",
    [
      [-3, 12, 0],
      [-2, 12, 0],
    ],
    0,
    0,
  ],
  [
    "twenty minutes across midnight east of UTC are two days",
    "Asia/Kolkata",
    [
      [-2, 23, 50],
      [-1, 0, 10],
    ],
    2,
    0,
  ],
  [
    "twenty minutes across midnight west of UTC are two days",
    "America/Bogota",
    [
      [-2, 23, 50],
      [-1, 0, 10],
    ],
    2,
    0,
  ],
  [
    "two updates of one local day on two UTC days count once",
    "Asia/Kolkata",
    [
      [-1, 0, 10],
      [-1, 23, 50],
    ],
    1,
    0,
  ],
  ["fourteen hours east of UTC", "Pacific/Kiritimati", [[-1, 12, 0], "now"], 2, 1],
  [
    "a streak longer than two months is counted whole",
    "UTC",
    [...Array.from({ length: 69 }, (_, i) => [i - 69, 9, 0]), "now"],
    70,
    1,
  ],
  // Seven months always hold a change of the clocks, when a day has 23 or 25 hours.
  [
    "a streak over a change of the clocks counts each day once",
    "Europe/Berlin",
    [...Array.from({ length: 214 }, (_, i) => [i - 214, 12, 0]), "now"],
    215,
    1,
  ],
];

for (const [name, zone, updates, streak, participation] of CASES) {
  test(`streaks: ${name}`, async () => {
    const user = await newUser("Streaker");
    const organizationId = await newOrganization(user);
    await user.call("dailyOrganization", {
      type: "ORGANIZATION_UPDATE",
      organizationId,
      attributes: { timezone: zone },
    });
    await init(user, organizationId);
    for (const update of updates) {
      await dailyUpdate(user, organizationId, update === "now" ? null : localMoment(zone, ...update));
    }
    const figures = await stats(user);
    assert.deepEqual(
      [figures.sortedMembers[0].data.uid, figures.sortedMembers[0].streakCount, figures.participationCount],
      [user.uid, streak, participation],
    );
    assert.deepEqual((await init(user, organizationId)).membersActivityStats.sortedMembers, figures.sortedMembers);
  });
}

test("participation counts the members with an update on the reference day; longer streaks come first", async () => {
  const [owner, member, idle] = await Promise.all([newUser("Active"), newUser("Steady"), newUser("Idle")]);
  const organizationId = await newOrganization(owner);
  await join(owner, member, organizationId);
  await join(owner, idle, organizationId);
  await init(owner, organizationId);
  await dailyUpdate(owner, organizationId, null);
  for (const days of [2, 1]) await dailyUpdate(member, organizationId, new Date(Date.now() - days * DAY).toISOString());
  await dailyUpdate(member, organizationId, null);
  const before = Date.now();
  const figures = await stats(owner);
  assert.deepEqual(
    figures.sortedMembers.map((m) => [m.data.uid, m.streakCount]),
    [
      [member.uid, 3],
      [owner.uid, 1],
      [idle.uid, 0],
    ],
  );
  assert.equal(figures.participationCount, 2);
  assert.equal(figures.participationPercentage, 67);
  assert.ok(Math.abs(Date.parse(figures.referenceISODate) - before) < 60_000, figures.referenceISODate);
  // A member's note is no daily update.
  await createEntry(idle, organizationId, { title: "Just a note" });
  assert.equal((await stats(owner)).participationCount, 2);
});
