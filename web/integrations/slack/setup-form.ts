// The Slack set-up form's decisions: which mode, whether it shows as activated, and activation for
// the daily update, which changes the organization only once Slack has taken the members.
export const DAILY_UPDATE = 'daily-update';

export function isDailyMode(labelName: string | undefined | null): boolean {
  return !labelName || labelName === DAILY_UPDATE;
}

export function isActivated(daily: boolean, organizationInstallationId: unknown, connected: boolean): boolean {
  return (daily && Boolean(organizationInstallationId)) || connected;
}

export interface ActivationSteps {
  invite: () => Promise<unknown>;
  /** The daily update only: the organization's setting on the service. */
  saveOrganization: () => Promise<unknown>;
  /** The daily update only: the same in local state, after both calls succeeded. */
  saveLocally: () => void;
}

export type ActivationFailure = 'invite' | 'organization';

export class ActivationError extends Error {
  constructor(
    readonly step: ActivationFailure,
    cause: unknown,
  ) {
    super(step === 'invite' ? 'Inviting the Slack members failed' : "Saving the organization's Slack setting failed", {
      cause,
    });
  }
}

// Slack first: its invitation can be repeated, while the organization's setting is what marks the
// daily update as activated. A failed invitation so leaves the organization as it was.
export async function activateSlack(daily: boolean, steps: ActivationSteps): Promise<void> {
  try {
    await steps.invite();
  } catch (error) {
    throw new ActivationError('invite', error);
  }
  if (!daily) return;
  try {
    await steps.saveOrganization();
  } catch (error) {
    throw new ActivationError('organization', error);
  }
  steps.saveLocally();
}
