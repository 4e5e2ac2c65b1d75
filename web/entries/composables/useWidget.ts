// `useWidget`: the entry screens' widget operations: the core's shared operations
// (`core/widgets/widget-operations.ts`), the actions menu and the entry editor it opens
// (`widget-modals.ts`) and the unsaved daily update.
import { hasInjectionContext } from 'vue';
import { useRouter, type Router } from 'vue-router';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDaily } from '../../core/store/useDaily';
import { isPhoneWidth } from '../../core/ui/device';
import { useWidgetOperations, type WidgetOperationDeps } from '../../core/widgets/widget-operations';
import { useTodayEntryDraft } from './daily-draft';
import { widgetModals } from './widget-modals';

export type { WidgetKind } from '../../core/widgets/widget-operations';

export interface WidgetDeps extends WidgetOperationDeps {
  router: Pick<Router, 'push'> | null;
  phoneWidth: () => boolean;
}

function currentRouter(): Router | null {
  if (!hasInjectionContext()) return null;
  return useRouter() ?? null;
}

export function useWidget(overrides: Partial<WidgetDeps> = {}) {
  const daily = overrides.daily ?? useDaily();
  const user = useCurrentUser();
  const uid = overrides.uid ?? (() => user.value?.uid ?? null);
  const router = 'router' in overrides ? (overrides.router ?? null) : currentRouter();
  const phoneWidth = overrides.phoneWidth ?? (() => typeof window !== 'undefined' && isPhoneWidth());
  const organizationId = () => daily.activeOrganizationId.value;

  return {
    ...useWidgetOperations({ ...overrides, daily, uid }),
    ...widgetModals(phoneWidth, router, organizationId),
    todayEntryJsonContent: useTodayEntryDraft(uid, organizationId),
  };
}
