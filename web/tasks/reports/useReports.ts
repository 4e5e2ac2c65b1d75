// The reports of the active organization that this page load has fetched. The list is the
// organization's own: when the active organization changes it starts empty again.
import { entriesClient } from '../../core/gateway/callable-client';
import { sendAction } from '../../core/gateway/callables';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import type { ReportRecord } from './model';
import type { ReportScope } from './report-list';

export interface ReportsState {
  data: ReportRecord[];
  initialized: boolean;
  allReportsPending: boolean;
}

export function useReports() {
  const daily = useDaily();
  const reports = useSharedState<ReportsState>('report', () => ({
    data: [],
    initialized: false,
    allReportsPending: false,
  }));
  const organization = useSharedState<string | undefined>('reportOrganization', () => undefined);
  // Whose each loaded report is: the user's own (`my`) or the organization's (`team`).
  const scopes = useSharedState<Record<string, ReportScope>>('reportScopes', () => ({}));

  /** The active organization's id; the list is emptied first when it is not the one the list belongs to. */
  function activeOrganization(): string | undefined {
    const current = daily.activeOrganizationId.value;
    if (current !== organization.value) {
      organization.value = current;
      reports.value.data = [];
      reports.value.initialized = false;
    }
    return current;
  }

  function addToReports(report: ReportRecord) {
    const index = reports.value.data.findIndex((known) => known.id === report.id);
    if (index === -1) reports.value.data.push(report);
    else reports.value.data.splice(index, 1, report);
  }

  async function fetchReport(fields: Record<string, unknown> = {}): Promise<ReportRecord[]> {
    const organizationId = activeOrganization();
    const docs = await sendAction(await entriesClient(), 'dailyAi', 'GET_REPORT', { organizationId, ...fields });
    docs.forEach(addToReports);
    return [...docs];
  }

  async function fetchAllReports(): Promise<ReportRecord[]> {
    const organizationId = activeOrganization();
    reports.value.allReportsPending = true;
    try {
      const reply = await sendAction(await entriesClient(), 'dailyAi', 'ALL_REPORTS', { organizationId });
      const { my, team } = reply;
      [...my, ...team].forEach(addToReports);
      for (const report of my) scopes.value[report.id] = 'my';
      for (const report of team) scopes.value[report.id] = 'team';
      if (organization.value === organizationId) reports.value.initialized = true;
      return [...my, ...team];
    } catch (error) {
      reportError(error);
      return [];
    } finally {
      reports.value.allReportsPending = false;
    }
  }

  /**
   * The report of that id: from the list, else after loading the organization's reports once, else
   * asked for alone. Null when the service has none the user may read.
   */
  async function loadReport(reportId: string): Promise<ReportRecord | null> {
    activeOrganization();
    const known = () => reports.value.data.find((report) => report.id === reportId) ?? null;
    if (known()) return known();
    if (!reports.value.initialized) await fetchAllReports();
    if (known()) return known();
    try {
      await fetchReport({ reportId });
    } catch (error) {
      reportError(error);
    }
    return known();
  }

  return {
    reports,
    scopes,
    allReportsPending: () => reports.value.allReportsPending,
    addToReports,
    fetchReport,
    fetchAllReports,
    loadReport,
  };
}
