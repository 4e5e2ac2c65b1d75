// The organization picker: a modal, a sheet on narrow windows.
import { modalController } from '@ionic/vue';
import { defineAsyncComponent } from 'vue';
import { useSharedState } from '../core/store/shared';
import { isPhoneWidth } from '../core/ui/device';

const OrganizationSwitch = defineAsyncComponent(() => import('./OrganizationSwitch.vue'));

export function useOrganizationPicker() {
  const picker = useSharedState<HTMLIonModalElement | null>('organizationPicker', () => null);
  return {
    async showPicker() {
      const narrow = isPhoneWidth();
      const modal = await modalController.create({
        component: OrganizationSwitch,
        animated: narrow,
        ...(narrow ? { breakpoints: [0, 0.6], initialBreakpoint: 0.6 } : {}),
      });
      picker.value = modal;
      await modal.present();
    },
    async dismissPicker() {
      await picker.value?.dismiss();
      picker.value = null;
    },
  };
}
