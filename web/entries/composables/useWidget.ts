// `useWidget`: saving entries through `dailyCreate`, the task property updates, deletion with
// undo, the actions menu and opening entries and tasks.
import { modalController, popoverController, toastController } from '@ionic/vue';
import { hasInjectionContext, markRaw, type Component } from 'vue';
import { useRouter, type Router } from 'vue-router';
import { APP_NAME, sendAction, type CallableClient } from '../../shell/gateway/callables';
import { useCurrentUser } from '../../shell/gateway/auth-state';
import { readSavedEntry, type SavedEntry } from '../../shell/gateway/replies';
import { reportError } from '../../shell/report-error';
import { useDaily, type Daily } from '../../shell/store/useDaily';
import type { Widget } from '../../shell/store/types';
import { withLocalUpdatedAt, withProperty, type EntryWidget } from '../model/widget';
import WidgetActionsModal from '../components/WidgetActionsModal.vue';
import { entriesClient } from '../../shell/gateway/callable-client';
import { useTodayEntryDraft } from './daily-draft';
import { deleteWithUndo, type UndoToast } from './delete-with-undo';
import { openEntryContent, type OpenRequest } from './open-entry';
import { isPhoneWidth } from '../../shell/ui/device';

export type WidgetKind = 'today' | 'note' | 'task';

const JIRA_DELETE_REFUSED = 'You do not have permission to delete this Jira task.';

export interface WidgetDeps {
  daily: Daily;
  uid: () => string | null;
  client: () => Promise<CallableClient>;
  router: Pick<Router, 'push'> | null;
  presentToast: (toast: UndoToast | Record<string, unknown>) => Promise<{ dismiss: () => Promise<unknown> }>;
  phoneWidth: () => boolean;
}

let taskModalComponent: Component | null = null;

/** The tasks screens register their task modal here; `openTaskModal` needs it. */
export function setTaskModalComponent(component: Component | null): void {
  taskModalComponent = component ? markRaw(component) : null;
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

  const store = async (request: Record<string, unknown>): Promise<SavedEntry> => {
    const reply = await (await deps.client()).call('dailyCreate', request);
    return readSavedEntry(reply.data);
  };
  const dailyInit = async (action: Parameters<typeof sendAction<'dailyInit'>>[2], payload: Record<string, unknown>) =>
    sendAction(await deps.client(), 'dailyInit', action, payload);
  const jira = async <R>(
    action: 'update-jira-task' | 'check-can-delete-jira-task' | 'delete-jira-task',
    payload: Record<string, unknown>,
  ) => sendAction<'JiraCloudFunction', R>(await deps.client(), 'JiraCloudFunction', action, payload);

  const updateProperty = <W extends EntryWidget>(
    widget: W,
    path: string,
    value: unknown,
  ): W & { properties: Record<string, unknown> } => withProperty(widget, path, value, deps.uid());

  async function persistProperties(widget: EntryWidget): Promise<void> {
    await store({ id: widget.id, properties: widget.properties, organizationId: widget.organizationId });
  }

  function requireTask(
    widget: EntryWidget | null | undefined,
    value: unknown,
    message: string,
    valueRequired = true,
  ): void {
    if (!widget || !widget.id || !widget.organizationId || (valueRequired && (value === null || value === undefined))) {
      throw new Error(message);
    }
  }

  async function updateStatus(widget: EntryWidget, statusId: string, category: string, persist = true) {
    if (persist) requireTask(widget, statusId, 'Invalid task or status');
    const updated = withLocalUpdatedAt(updateProperty(widget, 'WORK.status', { id: statusId, category }));
    if (!persist) return updated;
    daily.updateTaskInLocalState(updated as Widget);
    if (updated.integrationSource === 'jira') {
      jira('update-jira-task', { organizationId: updated.organizationId, widget: updated }).catch(reportError);
    }
    await persistProperties(updated);
    return updated;
  }

  async function updatePriority(widget: EntryWidget, priority: unknown, persist = false) {
    if (persist) requireTask(widget, priority, 'Invalid widget.', false);
    const updated = updateProperty(widget, 'WORK.priority', priority);
    if (!persist) return updated;
    await persistProperties(updated);
    return updated;
  }

  async function updateAssignee(widget: EntryWidget, assignee: string[] | null | undefined, persist = true) {
    if (persist) requireTask(widget, assignee, 'Invalid task or assignee');
    const updated = updateProperty(widget, 'WORK.assignee', assignee);
    if (!persist) return updated;
    await persistProperties(updated);
    return updated;
  }

  async function updateDueDate(widget: EntryWidget, dueDate: unknown, persist = false) {
    if (persist) requireTask(widget, dueDate, 'Invalid widget or dueDate');
    const updated = updateProperty(widget, 'WORK.dueDate', dueDate);
    if (!persist) return updated;
    await persistProperties(updated);
    return updated;
  }

  async function updateDailyAttributes(id: string, attributes: Record<string, unknown>) {
    const reply = await store({ id, organizationId: organizationId(), attributes });
    if (reply?.widget) daily.updateWidgetInLocalState(reply.widget, 'today');
    return reply?.widget;
  }

  async function removeWidget(widget: EntryWidget & { id: string }, kind: WidgetKind): Promise<void> {
    const isJira = kind === 'task' && widget.integrationSource === 'jira';
    if (isJira) {
      const check = await jira<{ canDelete?: boolean }>('check-can-delete-jira-task', {
        organizationId: widget.organizationId,
        widgetId: widget.id,
      });
      if (!check?.canDelete) {
        await deps.presentToast({ message: JIRA_DELETE_REFUSED, color: 'warning', position: 'bottom', duration: 2000 });
        return;
      }
    }
    await dailyInit('REMOVE_WIDGET', { widgets: [widget.id] });
    if (kind === 'today') refetchMembersActivityStats().catch(reportError);
    if (kind === 'task') {
      if (isJira) await jira('delete-jira-task', { organizationId: widget.organizationId, widgetId: widget.id });
      daily.removeTaskFromLocalState(widget.id);
    } else {
      daily.removeWidgetFromLocalState(widget.id, kind);
    }
  }

  async function refetchMembersActivityStats(): Promise<void> {
    const stats = await dailyInit('FETCH_TEAM_ACTIVITY_STATS', { appName: APP_NAME.OSTRELLE });
    daily.state.value.actual.membersActivityStats = stats;
  }

  function deleteWidgetWithSnack(widget: EntryWidget, kind: WidgetKind) {
    if (!widget?.id) return undefined;
    const target = widget as EntryWidget & { id: string };
    return deleteWithUndo(
      target.title,
      () => removeWidget(target, kind),
      (toast) => deps.presentToast(toast),
      reportError,
    );
  }

  async function openActionsModal(actions: { onDelete?: () => void } | null | undefined, event?: Event) {
    if (!actions?.onDelete) return undefined;
    const componentProps = { onDelete: actions.onDelete };
    if (deps.phoneWidth()) {
      const sheet = await modalController.create({
        component: WidgetActionsModal,
        componentProps,
        cssClass: 'modal-custom-height',
        breakpoints: [0, 1],
        initialBreakpoint: 1,
      });
      await sheet.present();
      return sheet;
    }
    const popover = await popoverController.create({
      component: WidgetActionsModal,
      componentProps,
      cssClass: 'popover-actions',
      event,
      arrow: false,
      side: 'bottom',
      alignment: 'start',
    });
    await popover.present();
    return popover;
  }

  const openEntryContentModal = (request: OpenRequest) =>
    openEntryContent(
      { ...request, mode: 'modal' },
      {
        router: deps.router ?? { push: async () => undefined },
        organizationId,
        desktopWidth: () => !deps.phoneWidth(),
      },
    );

  async function openTaskModal(task: EntryWidget, extra: Record<string, unknown> = {}) {
    if (!taskModalComponent) throw new Error('The task modal is not available');
    const modal = await modalController.create({
      component: taskModalComponent as Parameters<typeof modalController.create>[0]['component'],
      componentProps: { entry: task, trigger: task.id ?? 'task-modal-use-widget', controller: true, ...extra },
      cssClass: 'entry-modal-use-task',
      animated: deps.phoneWidth(),
    });
    await modal.present();
    return modal;
  }

  const todayEntryJsonContent = useTodayEntryDraft(deps.uid, organizationId);

  return {
    store,
    updateProperty,
    updateStatus,
    updatePriority,
    updateAssignee,
    updateDueDate,
    updateDailyAttributes,
    deleteWidgetWithSnack,
    openActionsModal,
    openEntryContentModal,
    openTaskModal,
    todayEntryJsonContent,
    refetchMembersActivityStats,
  };
}
