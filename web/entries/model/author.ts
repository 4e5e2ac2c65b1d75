// Who wrote an entry: a collaborator, or for entries posted from Slack the organization's Slack user.
import type { Collaborator } from '../../core/store/types';

export const SLACK_OWNER_PREFIX = 'integration_slack_';

export interface SlackUser {
  remoteUserId: string;
  remoteUserName?: string;
  remoteUserEmail?: string;
  organizationId?: string;
  integrationType?: 'slack';
  internalUID?: string | null;
  metadata?: Record<string, unknown> | null;
}

export interface EntryAuthor {
  uid: string;
  displayName: string;
  photoURL: string;
  email?: string;
  integrationType?: 'slack';
}

export function entryAuthor(
  ownerId: string | undefined,
  collaborators: readonly Collaborator[],
  slackUsers: readonly SlackUser[] | undefined,
): EntryAuthor | null {
  if (!ownerId) return null;
  if (ownerId.startsWith(SLACK_OWNER_PREFIX)) {
    const remoteId = ownerId.slice(SLACK_OWNER_PREFIX.length);
    const slack = (slackUsers ?? []).find((record) => record.remoteUserId === remoteId);
    if (slack) {
      const photo = slack.metadata?.image_192;
      return {
        uid: slack.internalUID || ownerId,
        displayName: slack.remoteUserName ?? '',
        photoURL: typeof photo === 'string' ? photo : '',
        email: slack.remoteUserEmail,
        integrationType: 'slack',
      };
    }
  }
  const member = collaborators.find((collaborator) => collaborator.uid === ownerId);
  if (!member) return null;
  const photo = member.photoURL ?? member.photoUrl;
  return {
    uid: member.uid,
    displayName: member.displayName ?? '',
    photoURL: typeof photo === 'string' ? photo : '',
    email: typeof member.email === 'string' ? member.email : undefined,
  };
}
