// Invitations: created for an organization, read by their code, accepted by the invited user, and
// offered to the inviting user through the device's share sheet or the invitation modal.
import { modalController } from '@ionic/vue';
import { defineAsyncComponent } from 'vue';
import { useCurrentUser } from '../core/gateway/auth-state';
import { entriesClient } from '../core/gateway/callable-client';
import { sendAction, type ActionOf } from '../core/gateway/callables';
import { useRuntimeConfig } from '../core/config/runtime';
import { showToast } from '../core/layout/toaster';
import { reportError } from '../core/report-error';
import { useSharedState } from '../core/store/shared';
import { useDaily } from '../core/store/useDaily';
import { isPhoneWidth } from '../core/ui/device';
import { formatExpiry, invitationLink } from './organization';

const UserInviteModal = defineAsyncComponent(() => import('./UserInviteModal.vue'));

export const INVITATION_FAILED = 'Something went wrong when creating the invitation. Please try again later.';

export type { InvitationDetails, InvitationList } from '../core/gateway/replies';

const danger = (message: string) => showToast(message, { color: 'danger' }).catch(reportError);

// `failure` null: the caller shows its own message, so one failure is told once.
async function invitationCall<A extends ActionOf<'dailyInvitation'>>(
  action: A,
  payload: Record<string, unknown>,
  failure: string | null,
) {
  try {
    return await sendAction(await entriesClient(), 'dailyInvitation', action, payload);
  } catch (error) {
    if (failure !== null) await danger(failure);
    reportError(error);
    return undefined;
  }
}

export interface ShareData {
  title: string;
  text: string;
  url: string;
  dialogTitle: string;
}

/** The browser's share function, or null where the web view has none. */
function browserShare(): ((data: ShareData) => Promise<void>) | null {
  const share = typeof navigator === 'undefined' ? undefined : navigator.share?.bind(navigator);
  if (!share) return null;
  return ({ title, text, url }) => share({ title, text, url });
}

function canShare(data: ShareData): boolean {
  if (!browserShare()) return false;
  return navigator.canShare ? navigator.canShare({ title: data.title, text: data.text, url: data.url }) : true;
}

export function useInvitations() {
  const daily = useDaily();
  const user = useCurrentUser();
  const invitationRoute = useSharedState<string>('invitationRoute', () => '');

  const createInvitation = (organizationId: string, force = false) =>
    invitationCall(
      'INVITATION_CREATE',
      { organizationId, force },
      'Something went wrong when creating the invitation.',
    );
  const getInvitation = (code: string, referrerId: string) =>
    invitationCall('INVITATION_GET', { code, referrerId }, 'Something went wrong when getting the invitation.');
  const activateInvitation = async (code: string) =>
    (await invitationCall('INVITATION_ACCEPT', { code }, 'Something went wrong when accepting the invitation.'))
      ?.organizationId;

  async function openInvitationModal(): Promise<boolean> {
    try {
      const reply = await invitationCall(
        'INVITATION_CREATE',
        { organizationId: daily.activeOrganizationId.value ?? '', force: false },
        null,
      );
      const last = reply?.invitations?.at(-1);
      if (!last) {
        await danger(INVITATION_FAILED);
        return false;
      }
      const expiresAt = formatExpiry(last.expiresAt ?? new Date(0));
      const invitationUrl = invitationLink(useRuntimeConfig().appUrl, last.code, user.value?.uid);
      const name = daily.activeOrganization.value?.name ?? '';
      const data: ShareData = {
        title: 'Join my Ostrelle organization',
        text: `Click on this link to join my '${name}' Ostrelle organization. Link expires on ${expiresAt}.`,
        url: invitationUrl,
        dialogTitle: 'Share Invitation Code',
      };
      if (canShare(data)) {
        await browserShare()!(data);
        return true;
      }
      const narrow = isPhoneWidth();
      const modal = await modalController.create({
        component: UserInviteModal,
        componentProps: { invitationUrl, expiresAt },
        cssClass: 'user-invite-modal',
        animated: narrow,
        ...(narrow ? { breakpoints: [0, 0.5], initialBreakpoint: 0.5 } : {}),
      });
      await modal.present();
      return true;
    } catch (error) {
      // A share sheet closed without sharing lands here too.
      reportError(error);
      return false;
    }
  }

  return { createInvitation, getInvitation, activateInvitation, openInvitationModal, invitationRoute };
}
