// The follow-ups the user keeps from reports, one action per label across all reports. Local changes
// show at once; each write's reply replaces exactly the action its own request added.
import { entriesClient } from '../../core/gateway/callable-client';
import { sendAction } from '../../core/gateway/callables';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import type { ReportAction, ReportActionState } from './model';

async function storeAction(action: ReportAction): Promise<ReportAction | null> {
  return sendAction(await entriesClient(), 'dailyAiChat', 'REPORT_ACTION_STORE', { ...action });
}

export function useReportActions() {
  const actions = useSharedState<ReportAction[]>('reportActions', () => []);
  const user = useCurrentUser();
  const daily = useDaily();

  async function setReportActionState(id: string, state: ReportActionState): Promise<void> {
    const index = actions.value.findIndex((action) => action.id === id);
    if (index === -1) return;
    const changed = { ...actions.value[index]!, state };
    actions.value.splice(index, 1, changed);
    try {
      await storeAction(changed);
    } catch (error) {
      reportError(error);
    }
  }

  async function addToMyActions(label: string, reportId: string): Promise<void> {
    const existing = actions.value.find((action) => action.label === label);
    if (existing?.state === 'hidden') {
      if (existing.id) await setReportActionState(existing.id, 'initial');
      return;
    }
    const organizationId = daily.activeOrganizationId.value;
    if (existing || !user.value || !organizationId) return;
    actions.value.push({ label, reportId, organizationId, state: 'initial' });
    const added = actions.value[actions.value.length - 1]!;
    try {
      const stored = await storeAction({ ...added });
      const index = actions.value.indexOf(added);
      if (stored && index !== -1) actions.value.splice(index, 1, stored);
    } catch (error) {
      reportError(error);
    }
  }

  async function loadMyReportActions(organizationId: string): Promise<void> {
    const reply = await sendAction(await entriesClient(), 'dailyAiChat', 'REPORT_ACTION_GET_ALL', { organizationId });
    if (!reply.success) return;
    for (const action of reply.reportActions) {
      if (!actions.value.some((known) => known.label === action.label)) actions.value.push(action);
    }
  }

  const isKept = (label: string) =>
    actions.value.some((action) => action.label === label && action.state === 'initial');

  return { actions, addToMyActions, setReportActionState, loadMyReportActions, isKept };
}
