import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import Database from "better-sqlite3";
import { newUser, newOrganization, join, errorOf, closeAll, databaseFile } from "./helpers.mjs";

after(closeAll);

// Owner makes channels; Member joins the organization but owns none; Outsider belongs elsewhere.
let owner, member, outsider, org;
before(async () => {
  owner = await newUser("Owner");
  member = await newUser("Member");
  outsider = await newUser("Outsider");
  org = await newOrganization(owner, "Channels");
  await newOrganization(outsider, "Elsewhere");
  await join(owner, member, org);
});

const upsert = (user, label) => user.call("labels", { actionType: "UPSERT_LABEL", label });
const remove = (user, labelId, uid = user.uid) => user.call("labels", { actionType: "DELETE_LABEL", uid, labelId });
const channelsOf = async (user) =>
  (await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" })).labels;

test("a saved channel gets an id and the caller as owner, and an update keeps what it does not name", async () => {
  const saved = await upsert(owner, {
    name: "Design",
    description: "d",
    visibility: "organization",
    organizationId: org,
    ownerId: "someone-else",
    members: [owner.uid],
    template: "",
    period: 7,
  });
  assert.ok(saved.id);
  assert.equal(saved.ownerId, owner.uid, "the owner is the caller, whatever the client says");
  const changed = await upsert(owner, { id: saved.id, emoji: "🎨" });
  assert.deepEqual([changed.name, changed.period, changed.emoji, changed.ownerId], ["Design", 7, "🎨", owner.uid]);
  assert.ok((await channelsOf(member)).some((l) => l.id === saved.id && l.emoji === "🎨"));
});

test("delete: the owner, a member, or anyone in the organization for an organization-wide channel; nobody else", async () => {
  const open = await upsert(owner, {
    name: "Open",
    visibility: "organization",
    organizationId: org,
    members: [owner.uid],
  });
  const closed = await upsert(owner, {
    name: "Closed",
    visibility: "private",
    organizationId: org,
    members: [owner.uid],
  });
  const shared = await upsert(owner, {
    name: "Shared",
    visibility: "private",
    organizationId: org,
    members: [owner.uid, member.uid],
  });
  const cases = [
    ["another organization's user", outsider, open.id, "functions/permission-denied"],
    ["organization member outside a private channel", member, closed.id, "functions/permission-denied"],
    ["a uid not one's own", member, shared.id, "functions/permission-denied", owner.uid],
    ["a built-in channel", owner, "daily-update", "functions/invalid-argument"],
    ["a missing channel", owner, "no-such-channel", "functions/not-found"],
  ];
  for (const [name, user, id, code, uid] of cases) {
    assert.equal((await errorOf(remove(user, id, uid))).code, code, name);
  }
  assert.ok(
    (await channelsOf(owner)).some((l) => l.id === closed.id),
    "a refused delete leaves the channel",
  );
  assert.deepEqual(
    await remove(member, open.id),
    { success: true },
    "organization-wide: any member of the organization",
  );
  assert.deepEqual(await remove(member, shared.id), { success: true }, "a member of the channel");
  assert.deepEqual(await remove(owner, closed.id), { success: true });
  const left = (await channelsOf(owner)).map((l) => l.id);
  assert.ok(![open.id, closed.id, shared.id].some((id) => left.includes(id)));
});

test("only the owner changes members and visibility, and members are members of the organization", async () => {
  const open = await upsert(owner, {
    name: "Roadmap",
    visibility: "organization",
    organizationId: org,
    members: [owner.uid],
  });
  const shared = await upsert(owner, {
    name: "Board",
    visibility: "private",
    organizationId: org,
    members: [owner.uid, member.uid],
  });
  const closed = await upsert(owner, {
    name: "Vault",
    visibility: "private",
    organizationId: org,
    members: [owner.uid],
  });
  const refused = [
    [
      "joining an organization-wide channel by its members list",
      member,
      { id: open.id, members: [owner.uid, member.uid] },
    ],
    ["making someone else's channel private", member, { id: open.id, visibility: "private" }],
    ["dropping the members of a channel one belongs to", member, { id: shared.id, members: [member.uid] }],
    ["opening a private channel one belongs to", member, { id: shared.id, visibility: "organization" }],
    ["joining a private channel", member, { id: closed.id, members: [owner.uid, member.uid] }],
  ];
  for (const [name, user, label] of refused) {
    assert.equal((await errorOf(upsert(user, label))).code, "functions/permission-denied", name);
  }
  assert.equal(
    (await errorOf(upsert(owner, { id: closed.id, members: [owner.uid, outsider.uid] }))).code,
    "functions/invalid-argument",
    "the owner cannot add someone outside the organization",
  );
  assert.equal(
    (await errorOf(upsert(owner, { name: "Stray", organizationId: org, members: [outsider.uid] }))).code,
    "functions/invalid-argument",
    "nor create a channel for them",
  );
  const stored = (await channelsOf(owner)).filter((l) => [open.id, shared.id, closed.id].includes(l.id));
  assert.deepEqual(
    stored.map((l) => [l.visibility, l.members]),
    [
      ["organization", [owner.uid]],
      ["private", [owner.uid, member.uid]],
      ["private", [owner.uid]],
    ],
    "nothing changed",
  );
  assert.ok(!(await channelsOf(member)).some((l) => l.id === closed.id), "the private channel stays hidden");

  // What the client sends for any other edit: the whole record, members and visibility unchanged.
  const renamed = await upsert(member, {
    ...stored[0],
    name: "Roadmap 2027",
    members: [...stored[0].members].reverse(),
  });
  assert.deepEqual([renamed.name, renamed.members, renamed.visibility], ["Roadmap 2027", [owner.uid], "organization"]);
  const regrouped = await upsert(owner, {
    id: shared.id,
    visibility: "organization",
    members: [member.uid, owner.uid],
  });
  assert.deepEqual([regrouped.visibility, regrouped.members], ["organization", [member.uid, owner.uid]]);
});

test("a private channel cannot be changed by an organization member outside it, nor created in a foreign organization", async () => {
  const secret = await upsert(owner, {
    name: "Secret",
    visibility: "private",
    organizationId: org,
    members: [owner.uid],
  });
  assert.equal((await errorOf(upsert(member, { id: secret.id, name: "taken" }))).code, "functions/permission-denied");
  assert.equal(
    (await errorOf(upsert(outsider, { name: "x", organizationId: org }))).code,
    "functions/permission-denied",
  );
  assert.equal(
    (await errorOf(upsert(owner, { name: "x", organizationId: org, visibility: "public" }))).code,
    "functions/invalid-argument",
  );
});

test("names are unique in the organization without regard to letter case, the built-in ones included", async () => {
  const taken = await upsert(owner, { name: "Hiring", organizationId: org, members: [owner.uid] });
  const hidden = await upsert(owner, { name: "Payroll", visibility: "private", organizationId: org });
  const elsewhere = await newOrganization(outsider, "Other channels");
  await upsert(outsider, { name: "Office", organizationId: elsewhere });
  const cases = [
    ["the same name", member, { name: "Hiring", organizationId: org }, "functions/already-exists"],
    ["another letter case", member, { name: "hIRING", organizationId: org }, "functions/already-exists"],
    ["a private channel's name", member, { name: "payroll", organizationId: org }, "functions/already-exists"],
    ["the built-in daily update", owner, { name: "Daily Update", organizationId: org }, "functions/already-exists"],
    ["the built-in uncategorized", owner, { name: "UNCATEGORIZED", organizationId: org }, "functions/already-exists"],
    ["a rename onto a taken name", owner, { id: hidden.id, name: "HIRING" }, "functions/already-exists"],
    ["an empty name", owner, { name: "", organizationId: org }, "functions/invalid-argument"],
    ["no name", owner, { organizationId: org }, "functions/invalid-argument"],
  ];
  for (const [name, user, label, code] of cases) {
    const failure = await errorOf(upsert(user, label));
    assert.deepEqual([failure.code, /label\.name/.test(failure.message)], [code, true], name);
  }
  const accepted = [
    ["a name another organization uses", { name: "Office", organizationId: org }],
    ["the built-in meeting notes, which belong to no organization", { name: "Meeting notes", organizationId: org }],
    ["the channel's own name in another letter case", { id: taken.id, name: "HIRING" }],
  ];
  for (const [name, label] of accepted) assert.ok((await upsert(owner, label)).id, name);
  const names = (await channelsOf(owner)).map((l) => l.name.toLowerCase());
  assert.deepEqual(
    ["hiring", "payroll", "office"].map((n) => names.filter((m) => m === n).length),
    [1, 1, 1],
    "one channel per name",
  );
});

test("two members saving one new name at once: one channel is made, the other call is refused", async () => {
  const saves = [owner, member, owner, member].map((user) =>
    upsert(user, { name: "Launch", organizationId: org }).then(
      () => "saved",
      (error) => error.code,
    ),
  );
  const outcomes = (await Promise.all(saves)).sort();
  assert.deepEqual(outcomes, [
    "functions/already-exists",
    "functions/already-exists",
    "functions/already-exists",
    "saved",
  ]);
  assert.equal((await channelsOf(member)).filter((l) => l.name === "Launch").length, 1);
});

test("a field a channel does not have is refused by name, on create and on edit, and reaches no member", async () => {
  const kept = await upsert(member, { name: "Kept as it was", organizationId: org, description: "d" });
  const large = "x".repeat(100_000);
  const cases = [
    ["create", { name: "Padded", organizationId: org, padding: large }, /^label\.padding is not a field/],
    [
      "create, beside known fields",
      { name: "Tinted", organizationId: org, emoji: "🎨", color: "red" },
      /^label\.color /,
    ],
    ["edit", { id: kept.id, padding: large }, /^label\.padding is not a field/],
    ["edit of the whole record", { ...kept, name: "Renamed", slackToken: "t" }, /^label\.slackToken /],
  ];
  for (const [name, label, message] of cases) {
    const failure = await errorOf(upsert(member, label));
    assert.equal(failure.code, "functions/invalid-argument", name);
    assert.match(failure.message, message, name);
  }
  const seen = await channelsOf(owner);
  assert.ok(!seen.some((l) => ["Padded", "Tinted"].includes(l.name)), "nothing was created");
  const [unchanged] = seen.filter((l) => l.id === kept.id);
  assert.deepEqual(unchanged, kept, "the refused edits changed nothing");
  assert.ok(!seen.some((l) => "padding" in l || "color" in l || "slackToken" in l));
});

test("a channel stored with a field of its own still loads, and takes an edit", async () => {
  const old = await upsert(owner, { name: "From before", organizationId: org });
  const db = new Database(databaseFile());
  db.prepare("UPDATE labels SET record = json_set(record, '$.legacy', 'kept') WHERE id = ?").run(old.id);
  db.close();
  assert.equal((await channelsOf(member)).find((l) => l.id === old.id)?.legacy, "kept");
  const renamed = await upsert(owner, { id: old.id, name: "From before, renamed" });
  assert.deepEqual([renamed.name, renamed.legacy], ["From before, renamed", "kept"]);
});

test("names that read the same are the same name: blanks, invisible characters, compatibility forms, look-alike letters", async () => {
  const design = await upsert(owner, { name: "Product Design", organizationId: org });
  const other = await upsert(owner, { name: "Support", organizationId: org });
  const taken = [
    ["a trailing blank", "Daily Update "],
    ["a leading blank and a tab", " \tDaily Update"],
    ["a no-break space", "Daily\u00a0Update"],
    ["two blanks", "Daily  Update"],
    ["a zero-width space", "Daily Up\u200bdate"],
    ["a soft hyphen", "Uncate\u00adgorized"],
    ["a word joiner at the end", "Uncategorized\u2060"],
    ["a Cyrillic a", "D\u0430ily Update"],
    ["Cyrillic capitals", "\u0420roduct D\u0435sign"],
    ["a Greek omicron", "Pr\u03bfduct Design"],
    ["full-width letters", "\uff24\uff41\uff49\uff4c\uff59 \uff35\uff50\uff44\uff41\uff54\uff45"],
    ["a full-width capital and another case", "pRODUCT \uff24ESIGN"],
  ];
  for (const [name, label] of [
    ...taken.map(([why, text]) => [`${why}, on create`, { name: text, organizationId: org }]),
    ...taken.map(([why, text]) => [`${why}, as a rename`, { id: other.id, name: text }]),
  ]) {
    const failure = await errorOf(upsert(member, label));
    assert.deepEqual([failure.code, /^label\.name /.test(failure.message)], ["functions/already-exists", true], name);
  }
  const blank = await errorOf(upsert(member, { name: " \u200b\u00a0", organizationId: org }));
  assert.equal(blank.code, "functions/invalid-argument", "a name of blanks and invisible characters is no name");
  const trimmed = await upsert(member, { name: "  Road\u00a0map \u200b", organizationId: org });
  assert.equal(trimmed.name, "Road\u00a0map", "the stored name is trimmed; its inside stays as typed");
  assert.equal((await upsert(owner, { id: design.id, name: " Product Design " })).name, "Product Design");
  const names = (await channelsOf(owner)).map((l) => l.name);
  assert.equal(names.filter((n) => n === "Support").length, 1, "the refused renames changed nothing");
});

test("an emoji is one emoji sequence: no marks stacked on it, no second pictograph", async () => {
  const channel = await upsert(owner, { name: "Emoji box", organizationId: org });
  const accepted = ["🎨", "🗓️", "👍🏽", "🇫🇷", "1️⃣", "👩‍👩‍👧‍👦", "🧑🏽‍🤝‍🧑🏻", "🏳️‍🌈", "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "❤️‍🔥", "©️"];
  for (const emoji of accepted) assert.equal((await upsert(owner, { id: channel.id, emoji })).emoji, emoji, emoji);
  const refused = [
    ["30 combining marks", "😀" + "\u0301".repeat(30)],
    ["one combining mark", "🎨\u0301"],
    ["an enclosing circle", "🎨\u20dd"],
    ["a mark on a flag", "🇫🇷\u0336"],
    ["two pictographs", "🎨🎨"],
    ["a letter", "a"],
    ["a letter with a mark", "e\u0301"],
    ["a lone regional indicator", "🇫"],
    ["a joiner at the end", "🎨\u200d"],
  ];
  for (const [name, emoji] of refused) {
    for (const field of ["emoji", "icon"]) {
      const failure = await errorOf(upsert(owner, { id: channel.id, [field]: emoji }));
      assert.equal(failure.code, "functions/invalid-argument", `${name} as ${field}`);
      assert.match(failure.message, new RegExp(`^label\\.${field} must be one emoji`), `${name} as ${field}`);
    }
  }
  assert.equal((await channelsOf(member)).find((l) => l.id === channel.id).emoji, accepted.at(-1));
});
