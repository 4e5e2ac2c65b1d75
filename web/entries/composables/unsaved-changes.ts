// Opening the unsaved-changes sheet, and the editor-side handling of its three answers.
import { loadingController, modalController } from '@ionic/vue';
import { isPhoneWidth } from '../../core/ui/device';
import UnsavedChangesModal from '../components/UnsavedChangesModal.vue';

export const UNSAVED_CHANGES_MODAL_ID = 'unsaved-changes-modal';
// Its own 170 px height is keyed to this class, not to the class it shares with other sheets.
export const UNSAVED_CHANGES_SHEET_CLASS = 'unsaved-changes-sheet';

export interface UnsavedChangesHandlers {
  /** Saves; resolves true when the save succeeded. */
  save: () => Promise<boolean>;
  /** Clears the unsaved daily update. */
  clearDraft: () => void;
  /** Emits "close" and dismisses the editor's own modal. */
  closeEditor: () => unknown;
}

export async function openUnsavedChangesModal(handlers: UnsavedChangesHandlers) {
  let sheet: HTMLIonModalElement | null = null;
  const closeSheet = async () => {
    await sheet?.dismiss();
  };
  // The editor goes only once the sheet is gone, so the two modals never close over each other.
  const closeBoth = async () => {
    handlers.clearDraft();
    await closeSheet();
    await handlers.closeEditor();
  };
  sheet = await modalController.create({
    component: UnsavedChangesModal,
    id: UNSAVED_CHANGES_MODAL_ID,
    cssClass: ['modal-custom-height', UNSAVED_CHANGES_SHEET_CLASS],
    breakpoints: [0, 1],
    initialBreakpoint: 1,
    animated: isPhoneWidth(),
    componentProps: {
      onSave: async () => {
        const loading = await loadingController.create({ message: 'Please wait...' });
        await loading.present();
        let saved = false;
        try {
          saved = await handlers.save();
        } finally {
          await loading.dismiss();
        }
        if (saved) await closeBoth();
        else await closeSheet();
      },
      onContinue: closeSheet,
      onDiscard: closeBoth,
    },
  });
  await sheet.present();
  return sheet;
}
