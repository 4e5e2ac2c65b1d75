// INIT_APP for an organization with 1,000 entries (target: under 200 ms locally), beside the same
// call for an empty organization as the peer: the ratio shows what the data itself costs.
import { newUser, newOrganization, createEntry, doc, closeAll } from "../../emulators/test/helpers.mjs";

const ENTRIES = Number(process.env.BENCH_ENTRIES ?? 1000);
const RUNS = Number(process.env.BENCH_RUNS ?? 30);

async function fill(user, organizationId) {
  const text = "A typical paragraph of a daily update, long enough to look like one. ".repeat(3);
  for (let start = 0; start < ENTRIES; start += 4) {
    await Promise.all(Array.from({ length: Math.min(4, ENTRIES - start) }, (_, i) =>
      createEntry(user, organizationId, {
        title: `Entry ${start + i}`,
        content: doc(text, text),
        attributes: { label: "__uncategorized", daily: { type: (start + i) % 5 === 0 ? "task" : "today", hours: 8 } },
      })));
  }
}

async function measure(user, organizationId) {
  const times = [];
  let size = 0;
  for (let i = 0; i < RUNS + 3; i++) {
    const started = performance.now();
    const reply = await user.call("dailyInit", { type: "INIT_APP", setOrganizationId: organizationId, appName: "ostrelle" });
    const elapsed = performance.now() - started;
    if (i >= 3) times.push(elapsed); // the first calls warm the worker
    size = JSON.stringify(reply).length;
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)], size };
}

const user = await newUser("Bencher");
const empty = await newOrganization(user, "Empty");
const full = await newOrganization(user, "Full");
await fill(user, full);
const peer = await measure(user, empty);
const loaded = await measure(user, full);
const fmt = (r) => `median ${r.median.toFixed(1)} ms, p95 ${r.p95.toFixed(1)} ms, reply ${(r.size / 1024).toFixed(0)} KiB`;
console.log(`INIT_APP, empty organization:       ${fmt(peer)}`);
console.log(`INIT_APP, ${ENTRIES} entries:             ${fmt(loaded)}`);
console.log(`ratio (median): ${(loaded.median / peer.median).toFixed(2)}x; target 200 ms: ${loaded.median < 200 ? "met" : "MISSED"}`);
await closeAll();
process.exit(0);
