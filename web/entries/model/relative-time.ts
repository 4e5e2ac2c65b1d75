// Relative time in words ("a few seconds ago", "2 hours ago"), with the usual rounding thresholds.

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

function phrase(seconds: number): string {
  const abs = Math.abs(seconds);
  const round = (unit: number) => Math.round(abs / unit);
  if (abs < 45) return 'a few seconds';
  if (abs < 90) return 'a minute';
  if (abs < 45 * MINUTE) return `${round(MINUTE)} minutes`;
  if (abs < 90 * MINUTE) return 'an hour';
  if (abs < 22 * HOUR) return `${round(HOUR)} hours`;
  if (abs < 36 * HOUR) return 'a day';
  if (abs < 26 * DAY) return `${round(DAY)} days`;
  if (abs < 45 * DAY) return 'a month';
  if (abs < 320 * DAY) return `${Math.max(2, round(30.4 * DAY))} months`;
  if (abs < 548 * DAY) return 'a year';
  return `${Math.max(2, round(365.25 * DAY))} years`;
}

/** The time from `seconds` (Unix time) to `nowMillis`, in words. */
export function relativeTime(seconds: number, nowMillis = Date.now()): string {
  const delta = nowMillis / 1000 - seconds;
  return delta >= 0 ? `${phrase(delta)} ago` : `in ${phrase(delta)}`;
}

export function isSameLocalDay(seconds: number, now = new Date()): boolean {
  const date = new Date(seconds * 1000);
  return (
    date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth() && date.getDate() === now.getDate()
  );
}
