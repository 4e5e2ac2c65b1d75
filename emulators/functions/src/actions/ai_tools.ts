// `executeAiTool`: the AI tools that run on the service. The model names the tool and writes its
// arguments, so both are checked here as untrusted input, and rights come from the login only.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { Payload, isObject, rejectUnknownKeys, requireString } from "../framework/payload";
import { StoredWidget, visibleWidgets } from "../store/widgets";

interface ToolScope {
  ownOnly: boolean;
  todayOnly: boolean;
}

const SERVICE_TOOLS: Record<string, ToolScope> = {
  getUserEntries: { ownOnly: true, todayOnly: false },
  getTeamEntries: { ownOnly: false, todayOnly: false },
  getTodayTypeEntries: { ownOnly: true, todayOnly: true },
  getTodayTypeTeamEntries: { ownOnly: false, todayOnly: true },
};

const DAY_SECONDS = 86_400;
const MAX_DAYS = 366;
const DEFAULT_DAYS = -7;
const MAX_RESULTS = 200;
const MAX_TEXT = 4_000;

// Days relative to today: negative reaches into the past, positive into the future, 0 is today only.
function daysRangeOf(args: Record<string, unknown>): number {
  const value = args.daysRange;
  if (value === undefined || value === null) return DEFAULT_DAYS;
  if (typeof value !== "number" || !Number.isInteger(value) || Math.abs(value) > MAX_DAYS) {
    fail("invalid-argument", `args.daysRange must be a whole number of days between -${MAX_DAYS} and ${MAX_DAYS}`);
  }
  return value;
}

function windowOf(daysRange: number, nowSeconds: number): { from: number; to: number } {
  const today = Math.floor(nowSeconds / DAY_SECONDS) * DAY_SECONDS;
  return {
    from: today + Math.min(daysRange, 0) * DAY_SECONDS,
    to: today + (Math.max(daysRange, 0) + 1) * DAY_SECONDS,
  };
}

function summary(stored: StoredWidget): Record<string, unknown> {
  const text = typeof stored.record.contentAsString === "string" ? stored.record.contentAsString : "";
  return {
    id: stored.id,
    title: typeof stored.record.title === "string" ? stored.record.title : "",
    type: stored.dailyType,
    ownerId: stored.ownerId,
    createdAt: new Date(stored.createdAt._seconds * 1000).toISOString(),
    content: text.slice(0, MAX_TEXT),
  };
}

export function executeAiTool(payload: Payload, caller: Caller): unknown {
  const toolId = requireString(payload, "toolId");
  const scope = Object.prototype.hasOwnProperty.call(SERVICE_TOOLS, toolId) ? SERVICE_TOOLS[toolId] : undefined;
  if (!scope) fail("invalid-argument", `toolId "${toolId}" is not a tool the service runs`);
  const organizationId = requireString(payload, "organizationId");
  const args = payload.args === undefined || payload.args === null ? {} : payload.args;
  if (!isObject(args)) fail("invalid-argument", "args must be an object");
  rejectUnknownKeys(args, "args", ["daysRange"]);
  const { from, to } = windowOf(daysRangeOf(args), Math.floor(Date.now() / 1000));
  requireMember(organizationId, caller.uid);
  const entries = visibleWidgets(organizationId, caller.uid).filter(
    (stored) =>
      stored.dailyType !== "task" &&
      (!scope.todayOnly || stored.dailyType === "today") &&
      (!scope.ownOnly || stored.ownerId === caller.uid) &&
      stored.createdAt._seconds >= from &&
      stored.createdAt._seconds < to,
  );
  return entries.slice(0, MAX_RESULTS).map(summary);
}
