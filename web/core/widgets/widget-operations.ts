// `useWidgetOperations`: the operations on an entry or a task that the entry and task screens
// share, each in its own module: the saves (`widget-calls.ts`), the task property updates
// (`task-properties.ts`), deletion with undo (`widget-delete.ts`) and the Jira mirror
// (`jira-mirror.ts`). This file gathers them over one set of dependencies.
import { toastController } from '@ionic/vue';
import type { CallableClient } from '../gateway/callables';
import { useCurrentUser } from '../gateway/auth-state';
import { entriesClient } from '../gateway/callable-client';
import { useDaily, type Daily } from '../store/useDaily';
import { jiraMirror } from './jira-mirror';
import { taskPropertyUpdates } from './task-properties';
import { widgetCalls } from './widget-calls';
import { widgetDeletion, type PresentToast } from './widget-delete';

export type { WidgetKind } from './widget-delete';

export interface WidgetOperationDeps {
  daily: Daily;
  uid: () => string | null;
  client: () => Promise<CallableClient>;
  presentToast: PresentToast;
}

function defaultDeps(overrides: Partial<WidgetOperationDeps>): WidgetOperationDeps {
  const user = useCurrentUser();
  return {
    daily: overrides.daily ?? useDaily(),
    uid: () => user.value?.uid ?? null,
    client: entriesClient,
    presentToast: async (options) => {
      const toast = await toastController.create(options);
      await toast.present();
      return toast;
    },
  };
}

export function useWidgetOperations(overrides: Partial<WidgetOperationDeps> = {}) {
  const deps: WidgetOperationDeps = { ...defaultDeps(overrides), ...overrides };
  const { daily } = deps;
  const calls = widgetCalls(deps.client, daily);
  const jira = jiraMirror({ client: deps.client, organizationId: () => daily.activeOrganizationId.value });
  const { store, updateDailyAttributes, refetchMembersActivityStats } = calls;

  return {
    store,
    ...taskPropertyUpdates(daily, deps.uid, calls, jira),
    updateDailyAttributes,
    ...widgetDeletion(daily, deps.presentToast, calls, jira),
    refetchMembersActivityStats,
  };
}

export type WidgetOperations = ReturnType<typeof useWidgetOperations>;
