// What keeping the search index in step costs a write: dailyCreate (which pushes its record to the
// search server before it answers) beside the push alone, the same document sent straight to the
// search server's document API. Prints figures, asserts nothing.
import { settings, newUser, newOrganization, createEntry, doc, closeAll } from "../../emulators/test/helpers.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 200);
const WARM_UP = 5;
const importUrl = `http://${settings.host}:${settings.ports.search}/collections/widget/documents/import?action=upsert`;

function summary(times) {
  const sorted = times.slice(WARM_UP).sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)] };
}

async function timed(fn) {
  const started = performance.now();
  const value = await fn();
  return [performance.now() - started, value];
}

const user = await newUser("Indexer");
const organization = await newOrganization(user, "Indexed");
const text = "A typical paragraph of a daily update, long enough to look like one. ".repeat(3);
const creates = [];
const widgets = [];
for (let i = 0; i < RUNS + WARM_UP; i++) {
  const [elapsed, widget] = await timed(() => createEntry(user, organization, { title: `Entry ${i}`, content: doc(text, text) }));
  creates.push(elapsed);
  widgets.push(widget);
}
const pushes = [];
for (const widget of widgets) {
  const [elapsed, reply] = await timed(() => fetch(importUrl, {
    method: "POST",
    headers: { "X-TYPESENSE-API-KEY": settings.search.adminKey, "Content-Type": "application/json" },
    body: JSON.stringify({ ...widget, archived: false }),
  }).then((r) => r.text()));
  if (!reply.includes('"success":true')) throw new Error(`the search server refused the document: ${reply}`);
  pushes.push(elapsed);
}
const create = summary(creates);
const push = summary(pushes);
const fmt = (r) => `median ${r.median.toFixed(2)} ms, p95 ${r.p95.toFixed(2)} ms`;
console.log(`dailyCreate with index push (${RUNS} runs): ${fmt(create)}`);
console.log(`index push alone (${RUNS} runs):          ${fmt(push)}`);
console.log(`push share of a create (median): ${((push.median / create.median) * 100).toFixed(1)}%`);
await closeAll();
process.exit(0);
