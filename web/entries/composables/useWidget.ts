// `useWidget`: the widget operations the entry and task screens share, each in its own module:
// the saves (`widget-calls.ts`), the task property updates (`task-properties.ts`), deletion with
// undo (`widget-delete.ts`), the actions menu and the modals it opens (`widget-modals.ts`) and the
// Jira mirror (`jira-mirror.ts`). This file gathers them over one set of dependencies.
import { toastController } from '@ionic/vue';
import { hasInjectionContext } from 'vue';
import { useRouter, type Router } from 'vue-router';
import type { CallableClient } from '../../shell/gateway/callables';
import { useCurrentUser } from '../../shell/gateway/auth-state';
import { useDaily, type Daily } from '../../shell/store/useDaily';
import { entriesClient } from '../../shell/gateway/callable-client';
import { isPhoneWidth } from '../../shell/ui/device';
import { useTodayEntryDraft } from './daily-draft';
import { jiraMirror } from './jira-mirror';
import { taskPropertyUpdates } from './task-properties';
import { widgetCalls } from './widget-calls';
import { widgetDeletion, type PresentToast } from './widget-delete';
import { widgetModals } from './widget-modals';

export type { WidgetKind } from './widget-delete';
export { setTaskModalComponent } from './widget-modals';

export interface WidgetDeps {
  daily: Daily;
  uid: () => string | null;
  client: () => Promise<CallableClient>;
  router: Pick<Router, 'push'> | null;
  presentToast: PresentToast;
  phoneWidth: () => boolean;
}

function currentRouter(): Router | null {
  if (!hasInjectionContext()) return null;
  return useRouter() ?? null;
}

function defaultDeps(overrides: Partial<WidgetDeps>): WidgetDeps {
  const user = useCurrentUser();
  return {
    daily: overrides.daily ?? useDaily(),
    uid: () => user.value?.uid ?? null,
    client: entriesClient,
    router: 'router' in overrides ? null : currentRouter(),
    presentToast: async (options) => {
      const toast = await toastController.create(options);
      await toast.present();
      return toast;
    },
    phoneWidth: () => typeof window !== 'undefined' && isPhoneWidth(),
  };
}

export function useWidget(overrides: Partial<WidgetDeps> = {}) {
  const deps: WidgetDeps = { ...defaultDeps(overrides), ...overrides };
  const { daily } = deps;
  const organizationId = () => daily.activeOrganizationId.value;
  const calls = widgetCalls(deps.client, daily);
  const jira = jiraMirror(deps.client);
  const { store, updateDailyAttributes, refetchMembersActivityStats } = calls;

  return {
    store,
    ...taskPropertyUpdates(daily, deps.uid, calls, jira),
    updateDailyAttributes,
    ...widgetDeletion(daily, deps.presentToast, calls, jira),
    ...widgetModals(deps.phoneWidth, deps.router, organizationId),
    todayEntryJsonContent: useTodayEntryDraft(deps.uid, organizationId),
    refetchMembersActivityStats,
  };
}
