// Fifty parallel ADD_COMMENT calls right after `service.sh start`, when dailyReactions has no worker
// yet, beside the same burst once it is warm (the peer). Fails when a call goes unanswered, a
// comment is lost, the emulator keeps more workers than it has callables, the cold burst takes more
// than COLD_RATIO times the warm one, or the bursts grow the service's memory by more than
// MEMORY_RATIO. Starts the service itself: run it on a stopped service.
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { newUser, newOrganization, createEntry, closeAll } from "../../emulators/test/helpers.mjs";
import { commentBurst, serviceProcesses, triggerCount } from "../../emulators/test/burst.mjs";

const BURST = Number(process.env.BENCH_BURST ?? 50);
// Loading the worker once costs a few seconds on a busy machine; before, the cold burst was never
// answered at all.
const COLD_RATIO = 10;
const MEMORY_RATIO = 1.5;

const service = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..", "emulators", "service.sh");
const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
const misses = [];

function snapshot() {
  const processes = serviceProcesses();
  return {
    count: processes.length,
    workers: processes.filter((p) => p.worker).length,
    pss: processes.reduce((sum, p) => sum + p.pss, 0),
  };
}

async function timedBurst(user, entryId) {
  const started = performance.now();
  const outcomes = await commentBurst(user, entryId, BURST);
  const seconds = (performance.now() - started) / 1000;
  const answered = outcomes.filter((o) => o.status === "fulfilled").length;
  return { seconds, answered };
}

// The entry's count, or the error code when the service does not answer.
async function commentsCount(user, organizationId, entryId) {
  try {
    const { widgets } = await user.call("dailyInit", {
      type: "FETCH_DATA",
      setOrganizationId: organizationId,
      widgets: [entryId],
    });
    return widgets[0].data.commentsCount;
  } catch (error) {
    return error.code;
  }
}

const startedAt = performance.now();
execFileSync(service, ["start"], { stdio: "inherit" });
const startSeconds = (performance.now() - startedAt) / 1000;
const user = await newUser("Burster");
const organization = await newOrganization(user, "Burst");
const entry = await createEntry(user, organization);
const before = snapshot();

const cold = await timedBurst(user, entry.id);
const afterCold = snapshot();
const coldCount = await commentsCount(user, organization, entry.id);
const warm = await timedBurst(user, entry.id);
const afterWarm = snapshot();
const warmCount = await commentsCount(user, organization, entry.id);
const callables = await triggerCount();

const line = (name, burst, state) =>
  `${name}: ${burst.answered}/${BURST} answered in ${burst.seconds.toFixed(1)} s; ` +
  `${state.count} processes, ${state.workers} workers, PSS ${mib(state.pss)} MiB`;
console.log(`start: ${startSeconds.toFixed(1)} s; before the burst ${before.workers} workers, PSS ${mib(before.pss)} MiB`);
console.log(line("burst right after start", cold, afterCold) + `; commentsCount ${coldCount}`);
console.log(line("warm burst (peer)", warm, afterWarm) + `; commentsCount ${warmCount}`);
const ratio = cold.seconds / warm.seconds;
const memory = afterWarm.pss / before.pss;
console.log(
  `cold/warm ${ratio.toFixed(2)}x (target ${COLD_RATIO}x); memory after/before ${memory.toFixed(2)}x ` +
    `(target ${MEMORY_RATIO}x); ${callables} callables; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`,
);

if (cold.answered !== BURST || warm.answered !== BURST) misses.push("a call went unanswered");
if (coldCount !== BURST || warmCount !== 2 * BURST) misses.push("commentsCount is not the number of comments sent");
if (afterWarm.workers > callables) misses.push(`${afterWarm.workers} workers for ${callables} callables`);
if (ratio > COLD_RATIO) misses.push(`the cold burst took ${ratio.toFixed(1)} times the warm one`);
if (memory > MEMORY_RATIO) misses.push(`the bursts grew the service's memory ${memory.toFixed(2)} times`);
for (const miss of misses) console.log(`MISSED: ${miss}`);
await closeAll();
process.exit(misses.length === 0 ? 0 : 1);
