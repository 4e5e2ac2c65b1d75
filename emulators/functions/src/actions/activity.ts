// Team activity: streaks of consecutive days with a daily update, and today's participation.
import { dailyUpdateTimes } from "../store/widgets";

const DAY_SECONDS = 86_400;
const DAY_MILLIS = DAY_SECONDS * 1000;
// Updates are read this many days back, and further (doubling) only while a streak reaches the
// window's first day; no streak is counted past the longest window.
const FIRST_LOOKBACK_DAYS = 64;
const MAX_LOOKBACK_DAYS = 4096;

export interface MemberSummary {
  uid: string;
  [key: string]: unknown;
}

// Making a formatter costs far more than using one, and there is one per entry to place.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(timeZone: string): Intl.DateTimeFormat {
  let made = formatters.get(timeZone);
  if (!made) {
    made = new Intl.DateTimeFormat("en-CA", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" });
    formatters.set(timeZone, made);
  }
  return made;
}

// The calendar day ("YYYY-MM-DD") of a moment in the zone.
export function localDate(seconds: number, timeZone: string): string {
  return formatter(timeZone).format(new Date(seconds * 1000));
}

// Calendar days are numbered, so that a streak steps from day to day whatever length a day has in
// the zone: 23 or 25 hours when the clocks change.
function dayNumber(seconds: number, timeZone: string): number {
  const [year, month, day] = localDate(seconds, timeZone).split("-").map(Number);
  return Math.round(Date.UTC(year, month - 1, day) / DAY_MILLIS);
}

// Calendar days are counted in the organization's zone (UTC when it has none or an unknown one).
export function validZone(timeZone: string | null): string {
  if (!timeZone) return "UTC";
  try {
    formatter(timeZone);
    return timeZone;
  } catch {
    return "UTC";
  }
}

// A streak still counts when today's update is not written yet: it may end yesterday.
function streak(days: Set<number> | undefined, today: number): number {
  if (!days) return 0;
  let cursor = days.has(today) ? today : today - 1;
  let count = 0;
  while (days.has(cursor)) {
    count++;
    cursor--;
  }
  return count;
}

function daysByMember(organizationId: string, zone: string, sinceSeconds: number): Map<string, Set<number>> {
  const days = new Map<string, Set<number>>();
  for (const { ownerId, seconds } of dailyUpdateTimes(organizationId, sinceSeconds)) {
    if (!days.has(ownerId)) days.set(ownerId, new Set());
    days.get(ownerId)!.add(dayNumber(seconds, zone));
  }
  return days;
}

export function membersActivityStats(organizationId: string, timezone: string | null, members: MemberSummary[]) {
  const zone = validZone(timezone);
  const nowSeconds = Math.floor(Date.now() / 1000);
  const today = dayNumber(nowSeconds, zone);
  let lookback = FIRST_LOOKBACK_DAYS;
  let days = daysByMember(organizationId, zone, nowSeconds - lookback * DAY_SECONDS);
  let streaks = members.map((member) => streak(days.get(member.uid), today));
  // The window's first day may be cut short, so a streak that long may go on before it.
  while (lookback < MAX_LOOKBACK_DAYS && streaks.some((count) => count >= lookback - 1)) {
    lookback *= 2;
    days = daysByMember(organizationId, zone, nowSeconds - lookback * DAY_SECONDS);
    streaks = members.map((member) => streak(days.get(member.uid), today));
  }
  const sortedMembers = members
    .map((member, index) => ({ data: member, streakCount: streaks[index] }))
    .sort((a, b) => b.streakCount - a.streakCount);
  const participationCount = members.filter((m) => days.get(m.uid)?.has(today)).length;
  return {
    sortedMembers,
    participationCount,
    participationPercentage: members.length ? Math.round((participationCount / members.length) * 100) : 0,
    referenceISODate: new Date(nowSeconds * 1000).toISOString(),
  };
}
