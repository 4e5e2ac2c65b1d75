// The modals a widget opens: its actions menu (a bottom sheet on a phone-width screen, a popover at
// the pointer elsewhere) and the entry editor.
import { modalController, popoverController } from '@ionic/vue';
import type { Router } from 'vue-router';
import type { EntryWidget } from '../model/widget';
import WidgetActionsModal from '../components/WidgetActionsModal.vue';
import { openEntryContent, type OpenRequest } from './open-entry';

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

  return { openActionsModal, openEntryContentModal };
}
