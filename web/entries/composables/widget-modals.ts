// The modals a widget opens: its actions menu (a bottom sheet on a phone-width screen, a popover at
// the pointer elsewhere), the entry editor and the task modal.
import { modalController, popoverController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';
import type { Router } from 'vue-router';
import type { EntryWidget } from '../model/widget';
import WidgetActionsModal from '../components/WidgetActionsModal.vue';
import { openEntryContent, type OpenRequest } from './open-entry';

let taskModalComponent: Component | null = null;

/** The tasks screens register their task modal here; `openTaskModal` needs it. */
export function setTaskModalComponent(component: Component | null): void {
  taskModalComponent = component ? markRaw(component) : null;
}

export function widgetModals(
  phoneWidth: () => boolean,
  router: Pick<Router, 'push'> | null,
  organizationId: () => string | undefined,
) {
  async function openActionsModal(actions: { onDelete?: () => void } | null | undefined, event?: Event) {
    if (!actions?.onDelete) return undefined;
    const componentProps = { onDelete: actions.onDelete };
    if (phoneWidth()) {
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
        router: router ?? { push: async () => undefined },
        organizationId,
        desktopWidth: () => !phoneWidth(),
      },
    );

  async function openTaskModal(task: EntryWidget, extra: Record<string, unknown> = {}) {
    if (!taskModalComponent) throw new Error('The task modal is not available');
    const modal = await modalController.create({
      component: taskModalComponent as Parameters<typeof modalController.create>[0]['component'],
      componentProps: { entry: task, trigger: task.id ?? 'task-modal-use-widget', controller: true, ...extra },
      cssClass: 'entry-modal-use-task',
      animated: phoneWidth(),
    });
    await modal.present();
    return modal;
  }

  return { openActionsModal, openEntryContentModal, openTaskModal };
}
