// A burst of parallel calls and the local service's processes as the operating system sees them,
// shared by the service suite and the service benchmark.
import fs from "node:fs";
import path from "node:path";
import { settings, databaseFile } from "./helpers.mjs";

// `count` comments sent at once on one entry; resolves to every call's outcome.
export function commentBurst(user, entryId, count) {
  return Promise.allSettled(
    Array.from({ length: count }, (_, index) =>
      user.call("dailyReactions", {
        actionType: "ADD_COMMENT",
        newComment: {
          resourceId: entryId,
          resourceType: "widget",
          comment: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: `c${index}` }] }] },
        },
      }),
    ),
  );
}

// The callables the Functions emulator has loaded, as it lists them itself.
export async function triggerCount() {
  const reply = await fetch(`http://${settings.host}:${settings.ports.functions}/backends`);
  const { backends } = await reply.json();
  return backends.reduce((sum, backend) => sum + backend.functionTriggers.length, 0);
}

function leaderPid() {
  return Number(fs.readFileSync(path.join(path.dirname(databaseFile()), "run", "emulators.pid"), "utf8").trim());
}

// The session id is the sixth field of /proc/PID/stat; the command name (the second) may hold
// blanks, so fields are counted after its closing parenthesis.
function sessionOf(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[3]);
}

function pssBytes(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024;
}

// Every live process of the emulators' session (service.sh starts their leader with setsid, so the
// workers it spawns belong to it too): pid, whether it is a functions worker, and its PSS in bytes.
export function serviceProcesses() {
  const session = leaderPid();
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (sessionOf(entry) !== session) continue;
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      found.push({ pid: Number(entry), worker: command.includes("functionsEmulatorRuntime"), pss: pssBytes(entry) });
    } catch (error) {
      // A process that ended while it was read is no longer part of the service.
      if (error.code !== "ENOENT" && error.code !== "ESRCH") throw error;
    }
  }
  return found;
}
