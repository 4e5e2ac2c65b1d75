// Slack records as the service sends them, read once where they arrive.
import { isObject } from '../../core/model/records';

export interface SlackUser {
  remoteUserId: string;
  remoteUserName?: string;
  remoteUserEmail?: string;
  internalUID?: string;
  metadata?: { image_192?: string };
}

export interface SlackInstallation {
  id?: string;
  selectedMembersIds?: string[];
}

/** The reply of "generate-state": the install address and, once installed, the installation. */
export interface SlackAuthState {
  state?: string;
  installation?: SlackInstallation;
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

export function readSlackUsers(value: unknown): SlackUser[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item): SlackUser[] => {
    if (!isObject(item) || typeof item.remoteUserId !== 'string') return [];
    const image = isObject(item.metadata) ? text(item.metadata.image_192) : undefined;
    return [
      {
        remoteUserId: item.remoteUserId,
        remoteUserName: text(item.remoteUserName),
        remoteUserEmail: text(item.remoteUserEmail),
        internalUID: text(item.internalUID),
        metadata: { image_192: image && /^https?:\/\//.test(image) ? image : undefined },
      },
    ];
  });
}

export function readSlackAuthState(value: unknown): SlackAuthState {
  if (!isObject(value)) return {};
  const state = text(value.state);
  const installation = isObject(value.installation) ? value.installation : undefined;
  return {
    // Only a web address may become the install link.
    state: state && /^https?:\/\//.test(state) ? state : undefined,
    installation: installation
      ? {
          id: text(installation.id),
          selectedMembersIds: Array.isArray(installation.selectedMembersIds)
            ? installation.selectedMembersIds.filter((id): id is string => typeof id === 'string')
            : undefined,
        }
      : undefined,
  };
}

/**
 * Whether the service's Slack redirect reported a failure: it names one in the `error` query value.
 * The word elsewhere in the address (a channel id such as "errors") is none.
 */
export function slackRedirectFailed(query: Record<string, unknown>): boolean {
  const value = query.error;
  return (typeof value === 'string' && value !== '') || (Array.isArray(value) && value.some((v) => v));
}
