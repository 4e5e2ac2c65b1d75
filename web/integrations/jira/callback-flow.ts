// The Jira authorization's return: exchange the code (with the state the service bound to this
// organization and user) for the sites the grant reaches, and store the chosen one.
import { sendAction, type CallableClient } from '../../core/gateway/callables';

import type { JiraResource } from '../../core/gateway/replies';

export type { JiraResource };

export interface CallbackDeps {
  client: () => Promise<CallableClient>;
  initialize: () => Promise<unknown>;
  organizationId: () => string | null | undefined;
  goHome: () => void;
  /** Loads the store again once a site is stored, so that its issues are among the tasks. */
  reload?: () => Promise<unknown>;
  /** Told why the connection was not made, in words for the page. */
  failed?: (message: string) => void;
}

export const CALLBACK_TEXTS = {
  refused:
    'This Jira sign-in was not started here, or it was already used. Connect Jira again from the integrations page.',
  failed: 'Jira could not be connected. Sign in to Ostrelle here and connect Jira again from the integrations page.',
  denied: 'Jira was not connected: the sign-in was cancelled.',
  noCode: 'There is no Jira sign-in to finish here.',
  noSites: 'Jira gave no site to connect.',
};

const codeOf = (error: unknown) => String((error as { code?: unknown } | null)?.code ?? '');

const queryText = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : Array.isArray(value) && typeof value[0] === 'string' ? value[0] : undefined;

export async function storeCloudId(cloudId: string, deps: CallbackDeps): Promise<void> {
  try {
    const reply = await sendAction(await deps.client(), 'JiraCloudFunction', 'update-cloudId', {
      cloudId,
      organizationId: deps.organizationId(),
    });
    if (!reply.success) console.error('Error updating Cloud ID');
    else await deps.reload?.().catch((error: unknown) => console.error('Reloading the tasks failed:', error));
  } catch (error) {
    console.error('Error calling saveAccessToken function:', error);
  }
  deps.goHome();
}

/**
 * Runs the callback for the page's query. Gives the sites to choose from when there are several;
 * one site is stored at once, and none (or no code) leaves the page as it is.
 */
export async function jiraCallback(query: Record<string, unknown>, deps: CallbackDeps): Promise<JiraResource[]> {
  const code = queryText(query.code);
  if (!code) {
    deps.failed?.(queryText(query.error) ? CALLBACK_TEXTS.denied : CALLBACK_TEXTS.noCode);
    return [];
  }
  let resources: JiraResource[];
  try {
    await deps.initialize();
    const reply = await sendAction(await deps.client(), 'JiraCloudFunction', 'exchange-code', {
      code,
      organizationId: deps.organizationId(),
      state: queryText(query.state) ?? '',
    });
    resources = reply;
  } catch (error) {
    console.error('Error calling saveAccessToken function:', error);
    deps.failed?.(/permission-denied/.test(codeOf(error)) ? CALLBACK_TEXTS.refused : CALLBACK_TEXTS.failed);
    return [];
  }
  if (resources.length === 0) deps.failed?.(CALLBACK_TEXTS.noSites);
  if (resources.length === 1) {
    await storeCloudId(resources[0]!.id, deps);
    return [];
  }
  return resources;
}
