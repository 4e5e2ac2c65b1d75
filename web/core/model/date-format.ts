// Dates in the patterns the entry titles and search rows use.
const MONTHS = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];

/**
 * Formats a local date with the tokens the entry titles use: "MMMM" month name, "MMM" its first three
 * letters, "MM" two-digit month, "M" month, "DD" two-digit day, "D" day, "YYYY" year. Anything else is kept.
 */
export function formatDate(date: Date, pattern: string): string {
  const tokens: Record<string, string> = {
    YYYY: String(date.getFullYear()).padStart(4, '0'),
    MMMM: MONTHS[date.getMonth()]!,
    MMM: MONTHS[date.getMonth()]!.slice(0, 3),
    MM: String(date.getMonth() + 1).padStart(2, '0'),
    M: String(date.getMonth() + 1),
    DD: String(date.getDate()).padStart(2, '0'),
    D: String(date.getDate()),
  };
  return pattern.replace(/YYYY|MMMM|MMM|MM|M|DD|D/g, (token) => tokens[token]!);
}
