// The widget's calls to the service: `dailyCreate` (every save goes through it), the `dailyInit`
// actions of the widget operations, and the member activity statistics that a daily update renews.
import { APP_NAME, sendAction, type ActionOf, type CallableClient } from '../gateway/callables';
import { readSavedEntry, type SavedEntry } from '../gateway/replies';
import type { Daily } from '../store/useDaily';

export function widgetCalls(client: () => Promise<CallableClient>, daily: Daily) {
  const store = async (request: Record<string, unknown>): Promise<SavedEntry> => {
    const reply = await (await client()).call('dailyCreate', request);
    return readSavedEntry(reply.data);
  };

  const dailyInit = async <A extends ActionOf<'dailyInit'>>(action: A, payload: Record<string, unknown>) =>
    sendAction(await client(), 'dailyInit', action, payload);

  async function updateDailyAttributes(id: string, attributes: Record<string, unknown>) {
    const reply = await store({ id, organizationId: daily.activeOrganizationId.value, attributes });
    if (reply?.widget) daily.updateWidgetInLocalState(reply.widget, 'today');
    return reply?.widget;
  }

  async function refetchMembersActivityStats(): Promise<void> {
    const stats = await dailyInit('FETCH_TEAM_ACTIVITY_STATS', { appName: APP_NAME.OSTRELLE });
    daily.state.value.actual.membersActivityStats = stats;
  }

  return { store, dailyInit, updateDailyAttributes, refetchMembersActivityStats };
}

export type WidgetCalls = ReturnType<typeof widgetCalls>;
