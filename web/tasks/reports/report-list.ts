// The reports list's rules: newest first, which reports a notification left unread, and the reports
// this user has opened (kept in this browser, per user: the service keeps no read mark).
import type { ReportRecord } from './model';

export type ReportScope = 'my' | 'team';

export interface ListedReport {
  report: ReportRecord;
  scope: ReportScope;
  unread: boolean;
}

const seconds = (report: ReportRecord) => report.createdAt?._seconds ?? 0;

/** Every report once, the newest first; a report of no scope counts as the user's own. */
export function listReports(
  reports: readonly ReportRecord[],
  scopes: Readonly<Record<string, ReportScope>>,
  unreadIds: ReadonlySet<string>,
): ListedReport[] {
  const seen = new Set<string>();
  return reports
    .filter((report) => !seen.has(report.id) && seen.add(report.id))
    .map((report) => ({ report, scope: scopes[report.id] ?? 'my', unread: unreadIds.has(report.id) }))
    .sort((a, b) => seconds(b.report) - seconds(a.report));
}

/** The reports a "report" notification names that the user has not opened since. */
export function unreadReportIds(
  notifications: ReadonlyArray<{ type?: unknown; resourceId?: unknown }>,
  opened: ReadonlySet<string>,
): Set<string> {
  const unread = new Set<string>();
  for (const notification of notifications) {
    const id = notification.resourceId;
    if (notification.type === 'report' && typeof id === 'string' && id && !opened.has(id)) unread.add(id);
  }
  return unread;
}

// A user reads a few reports a week; the list stays small however long it is kept.
const MAX_OPENED = 500;

export const openedReportsKey = (uid: string) => `ostrelle-opened-reports:${uid}`;

export function readOpenedReports(storage: Pick<Storage, 'getItem'>, uid: string): Set<string> {
  try {
    const parsed = JSON.parse(storage.getItem(openedReportsKey(uid)) ?? '[]') as unknown;
    return new Set(Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : []);
  } catch {
    // A damaged mark list only shows old reports as new again.
    return new Set();
  }
}

export function openedReportsText(opened: ReadonlySet<string>, reportId: string): string {
  const ids = [...opened].filter((id) => id !== reportId);
  ids.push(reportId);
  return JSON.stringify(ids.slice(-MAX_OPENED));
}
