// The organization as Markdown: only what the caller may read, within the asked days, with stored
// text kept as text. The owner and a member export the same organization.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { newUser, newOrganization, createEntry, doc, join, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

const word = (stem) => stem + randomUUID().replace(/-/g, "").slice(0, 8);
const WORDS = {
  memberPublic: word("memberpublic"),
  memberPrivate: word("memberprivate"),
  memberChannel: word("memberchannel"),
  memberOld: word("memberold"),
  ownerPrivate: word("ownerprivate"),
};
const HOSTILE = '<img src=x onerror="alert(1)"> [click](javascript:alert(1)) <script>alert(2)</script>';

let owner, member, org;
before(async () => {
  [owner, member] = await Promise.all([newUser("Snapshot Owner"), newUser("Snapshot Member")]);
  org = await newOrganization(owner, "Snapshot <b>team</b>");
  await join(owner, member, org);
  for (const user of [owner, member]) {
    await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: org, appName: "ostrelle" });
  }
  await member.call("dailyInit", {
    type: "PROFILE_UPDATE",
    setOrganizationId: org,
    attributes: { role: "Tester <i>x</i>" },
  });
  const { id: channel } = await member.call("labels", {
    actionType: "UPSERT_LABEL",
    label: { name: word("mine"), visibility: "private", organizationId: org, members: [member.uid] },
  });
  await createEntry(member, org, { title: "Plan <b>now</b>", content: doc(WORDS.memberPublic, HOSTILE) });
  await createEntry(member, org, { content: doc(WORDS.memberPrivate), permissions: "private" });
  await createEntry(member, org, {
    content: doc(WORDS.memberChannel),
    attributes: { label: channel, daily: { type: "note" } },
  });
  await createEntry(member, org, {
    content: doc(WORDS.memberOld),
    createdAt: new Date(Date.now() - 30 * 86_400_000).toISOString(),
  });
  await createEntry(owner, org, { content: doc(WORDS.ownerPrivate), permissions: "private" });
});

const OPTIONS = { includeMembers: true, includeRecentEntries: true, includeAIChats: true, daysRange: 7, maxAIChats: 5 };
const snapshot = (user, options = {}) =>
  user.call("dailyInit", { type: "MARKDOWN_SNAPSHOT", options: { ...OPTIONS, ...options } });
const found = (markdown) => Object.keys(WORDS).filter((key) => markdown.includes(WORDS[key]));

test("each member exports what they may read: no other member's private entry or private channel", async () => {
  const [ownerText, memberText] = await Promise.all([snapshot(owner), snapshot(member)]);
  assert.equal(typeof ownerText, "string");
  assert.deepEqual(found(ownerText), ["memberPublic", "ownerPrivate"]);
  assert.deepEqual(found(memberText), ["memberPublic", "memberPrivate", "memberChannel"]);
  assert.deepEqual(found(await snapshot(owner, { daysRange: 60 })), ["memberPublic", "memberOld", "ownerPrivate"]);
  for (const name of ["Snapshot Owner", "Snapshot Member"]) assert.ok(ownerText.includes(name), name);
});

test("stored text stays text: no raw HTML, no link or markup from what members typed", async () => {
  const markdown = await snapshot(owner);
  assert.doesNotMatch(markdown, /<[a-z/!]/i, "no raw HTML tag");
  assert.doesNotMatch(markdown, /(?<!\\)\]\(/, "no Markdown link");
  assert.match(markdown, /&lt;img src\\=x onerror\\="alert\\\(1\\\)"&gt;/, "the text itself is kept, escaped");
  assert.match(markdown, /^# Snapshot &lt;b&gt;team&lt;\/b&gt;$/m);
  assert.match(markdown, /^### Plan &lt;b&gt;now&lt;\/b&gt;$/m);
});

test("the options choose the sections", async () => {
  const bare = await snapshot(owner, { includeMembers: false, includeRecentEntries: false });
  assert.deepEqual(found(bare), []);
  assert.ok(!bare.includes("Snapshot Member"), bare);
  const entriesOnly = await snapshot(owner, { includeMembers: false });
  assert.deepEqual(found(entriesOnly), ["memberPublic", "ownerPrivate"]);
  assert.ok(!entriesOnly.includes("Tester"), "no members section");
  const defaults = await owner.call("dailyInit", { type: "MARKDOWN_SNAPSHOT", options: {} });
  assert.equal(defaults, await snapshot(owner), "missing options take the client's defaults");
});

// A channel id is any text, so one may be a name every object inherits; it names no channel.
test("an entry whose channel id is an inherited property name is listed without a channel", async () => {
  const writer = await newUser("Snapshot Writer");
  const team = await newOrganization(writer);
  await writer.call("dailyInit", { type: "INIT_APP", setOrganizationId: team, appName: "ostrelle" });
  const labels = ["constructor", "__proto__", "toString", "daily-update"];
  for (const [index, label] of labels.entries()) {
    await createEntry(writer, team, { title: `Entry ${index}`, attributes: { label, daily: { type: "note" } } });
  }
  const markdown = await snapshot(writer);
  for (const index of labels.keys()) assert.match(markdown, new RegExp(`^### Entry ${index}$`, "m"));
  assert.equal(markdown.match(/ · Daily Update\*$/gm)?.length, 1, "a built-in channel keeps its name");
  assert.doesNotMatch(markdown, /function|\[object/, "nothing inherited is written as a channel");
});

test("MARKDOWN_SNAPSHOT refuses options out of bounds, naming the field", async () => {
  const cases = [
    [undefined, /options/],
    ["all", /options/],
    [{ ...OPTIONS, daysRange: 0 }, /options\.daysRange/],
    [{ ...OPTIONS, daysRange: 366 }, /options\.daysRange/],
    [{ ...OPTIONS, daysRange: 1.5 }, /options\.daysRange/],
    [{ ...OPTIONS, daysRange: "7" }, /options\.daysRange/],
    [{ ...OPTIONS, maxAIChats: -1 }, /options\.maxAIChats/],
    [{ ...OPTIONS, maxAIChats: 51 }, /options\.maxAIChats/],
    [{ ...OPTIONS, includeMembers: "yes" }, /options\.includeMembers/],
    [{ ...OPTIONS, organizationId: org }, /options\.organizationId/],
  ];
  for (const [options, field] of cases) {
    const failure = await errorOf(owner.call("dailyInit", { type: "MARKDOWN_SNAPSHOT", options }));
    assert.equal(failure.code, "functions/invalid-argument", JSON.stringify(options));
    assert.match(failure.message, field, JSON.stringify(options));
  }
  const loner = await newUser("Snapshot Loner");
  assert.equal((await errorOf(snapshot(loner))).code, "functions/failed-precondition");
});

// Markdown reads meaning into the start of a line: every such start that a member typed is escaped.
// (web/tests/entries/snapshot-markdown.test.ts renders the export through the client's renderer.)
const MARKDOWN_CASES = [
  ["a setext heading", ["Quarterly", "==="]],
  ["a setext heading of dashes", ["Quarterly", "---"]],
  ["a setext heading after a carriage return", ["Quarterly\r===", "Next\r\n---"]],
  ["bullet lists", ["- one", "+ two", "* three"]],
  ["ordered lists", ["1. one", "2) two", "10. ten"]],
  ["a table", ["| a | b |", "|---|---|", "| 1 | 2 |"]],
  ["a table without edges", ["a | b", "--- | ---", "1 | 2"]],
  ["HTML blocks", ["<div>", "<!-- x -->", "<script>alert(1)</script>", "</p>"]],
  ["a blockquote", ["> quoted"]],
  ["a fence", ["```js", "code", "~~~"]],
  ["an ATX heading", ["# Big", "###### small"]],
  ["thematic breaks", ["***", "___", "- - -"]],
  ["a link definition", ["[x]: https://example.com"]],
  ["an indented code block", ["    indented", "\tand tabbed"]],
];
const BLOCK_START = /^(?:[=\-+*_>|<#`~\t ]|\d+[.)]|\[)/;

test("no line a member typed becomes a heading, a list, a table or an HTML block in the export", async () => {
  const [writer, reader] = await Promise.all([newUser("Markdown Writer"), newUser("Markdown Reader")]);
  const team = await newOrganization(writer);
  await join(writer, reader, team);
  for (const user of [writer, reader]) {
    await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: team, appName: "ostrelle" });
  }
  for (const [index, [, lines]] of MARKDOWN_CASES.entries()) {
    await createEntry(writer, team, { title: `Case ${index}`, content: doc(...lines) });
  }
  const markdown = await reader.call("dailyInit", { type: "MARKDOWN_SNAPSHOT", options: {} });
  assert.doesNotMatch(markdown, /\r/, "no carriage return starts a line of its own");
  for (const [index, [name]] of MARKDOWN_CASES.entries()) {
    const section = markdown.split(`### Case ${index}\n\n`)[1].split("\n\n###")[0];
    const [, ...body] = section.trimEnd().split("\n");
    const text = body.filter((line) => line !== "");
    assert.ok(text.length > 0, name);
    for (const line of text) {
      assert.doesNotMatch(line, BLOCK_START, `${name}: ${JSON.stringify(line)}`);
      assert.doesNotMatch(line, /(?<!\\)[|=]/, `${name}: ${JSON.stringify(line)} keeps no bare | or =`);
    }
  }
});
