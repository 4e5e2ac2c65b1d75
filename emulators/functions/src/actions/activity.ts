// Team activity: streaks of consecutive days with a daily update, and today's participation.
import { dailyUpdateTimes } from "../store/widgets";

const DAY_SECONDS = 86_400;
const LOOKBACK_DAYS = 60;

export interface MemberSummary {
  uid: string;
  [key: string]: unknown;
}

// Making a formatter costs far more than using one, and there is one per entry to place.
const formatters = new Map<string, Intl.DateTimeFormat>();

// Calendar days are counted in the organization's zone (UTC when it has none).
function dayKey(seconds: number, timeZone: string): string {
  let formatter = formatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat("en-CA", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" });
    formatters.set(timeZone, formatter);
  }
  return formatter.format(new Date(seconds * 1000));
}

function validZone(timeZone: string | null): string {
  if (!timeZone) return "UTC";
  try {
    new Intl.DateTimeFormat("en-CA", { timeZone });
    return timeZone;
  } catch {
    return "UTC";
  }
}

// A streak still counts when today's update is not written yet: it may end yesterday.
function streak(days: Set<string>, nowSeconds: number, timeZone: string): number {
  let cursor = nowSeconds;
  if (!days.has(dayKey(cursor, timeZone))) cursor -= DAY_SECONDS;
  let count = 0;
  while (days.has(dayKey(cursor, timeZone))) {
    count++;
    cursor -= DAY_SECONDS;
  }
  return count;
}

export function membersActivityStats(organizationId: string, timezone: string | null, members: MemberSummary[]) {
  const zone = validZone(timezone);
  const nowSeconds = Math.floor(Date.now() / 1000);
  const daysByMember = new Map<string, Set<string>>();
  for (const { ownerId, seconds } of dailyUpdateTimes(organizationId, nowSeconds - LOOKBACK_DAYS * DAY_SECONDS)) {
    if (!daysByMember.has(ownerId)) daysByMember.set(ownerId, new Set());
    daysByMember.get(ownerId)!.add(dayKey(seconds, zone));
  }
  const today = dayKey(nowSeconds, zone);
  const sortedMembers = members
    .map((member) => ({
      data: member,
      streakCount: streak(daysByMember.get(member.uid) ?? new Set(), nowSeconds, zone),
    }))
    .sort((a, b) => b.streakCount - a.streakCount);
  const participationCount = members.filter((m) => daysByMember.get(m.uid)?.has(today)).length;
  return {
    sortedMembers,
    participationCount,
    participationPercentage: members.length ? Math.round((participationCount / members.length) * 100) : 0,
    referenceISODate: new Date(nowSeconds * 1000).toISOString(),
  };
}
