// The connect prompt: whether a token can be had without the user, and the prompt itself, a
// bottom sheet on a phone-width window and a popover at the pointer elsewhere.
import { modalController, popoverController } from '@ionic/vue';
import type { Ref } from 'vue';
import { useSharedState } from '../../core/store/shared';
import { isPhoneWidth } from '../../core/ui/device';
import MSContextModal from './MSContextModal.vue';
import { useMicrosoftAuth } from './useMicrosoftAuth';

export function useMSContextModal() {
  const tokenAcquired: Ref<boolean> = useSharedState('msTokenAcquired', () => false);
  const { acquireTokenSilent } = useMicrosoftAuth();

  async function setTokenAcquired(): Promise<void> {
    tokenAcquired.value = (await acquireTokenSilent()) !== null;
  }

  async function openMSContextModal(event?: Event): Promise<void> {
    let close: () => Promise<unknown> = async () => undefined;
    const componentProps = {
      afterTokenAcquire: async () => {
        await setTokenAcquired();
        await close();
      },
    };
    if (isPhoneWidth()) {
      const sheet = await modalController.create({
        component: MSContextModal,
        componentProps,
        breakpoints: [0, 0.2],
        initialBreakpoint: 0.2,
      });
      close = () => sheet.dismiss();
      await sheet.present();
      return;
    }
    const popover = await popoverController.create({
      component: MSContextModal,
      componentProps,
      cssClass: ['popover-actions', 'ms-context-popover'],
      event,
      arrow: false,
      side: 'bottom',
      alignment: 'start',
    });
    close = () => popover.dismiss();
    await popover.present();
  }

  return { tokenAcquired, setTokenAcquired, openMSContextModal };
}
