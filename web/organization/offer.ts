// What the organizations offer other subsystems through the core.
import { offerInvitation } from '../core/ui/invite';
import { useInvitations } from './useInvitations';

export function offerOrganizationHooks(): void {
  offerInvitation(() => useInvitations().openInvitationModal());
}
