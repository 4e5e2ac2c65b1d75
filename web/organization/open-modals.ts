// The organization's modals: sheets with stops on narrow windows, without opening animation on wide ones.
import { modalController } from '@ionic/vue';
import { defineAsyncComponent } from 'vue';
import { isPhoneWidth } from '../core/ui/device';

const OrganizationSettings = defineAsyncComponent(() => import('./OrganizationSettings.vue'));
const TeamMembersModal = defineAsyncComponent(() => import('./TeamMembersModal.vue'));

async function present(options: Parameters<typeof modalController.create>[0]) {
  const narrow = isPhoneWidth();
  const modal = await modalController.create({
    animated: narrow,
    ...(narrow ? { breakpoints: [0, 0.9, 1], initialBreakpoint: 0.9 } : {}),
    ...options,
  });
  await modal.present();
  return modal;
}

/** `dark` draws the modal in the dark style whatever the theme (as the invitation page opens it). */
export function openOrganizationSettings(action: 'create' | 'update', { dark = false } = {}) {
  return present({
    component: OrganizationSettings,
    componentProps: { action },
    cssClass: dark ? ['organization-settings-modal', 'dark-style', 'dark-mode'] : 'organization-settings-modal',
  });
}

export function openTeamMembers() {
  return present({ component: TeamMembersModal, cssClass: 'team-members-modal' });
}
