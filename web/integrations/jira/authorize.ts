// Starting a Jira connection: the service gives the sign-in address, bound to this organization and
// user. The desktop program hands it to the system browser; a browser tab goes there itself and
// comes back to the callback page.
import { sendAction, type CallableClient } from '../../core/gateway/callables';

export interface AuthorizeDeps {
  client: () => Promise<CallableClient>;
  organizationId: () => string | null | undefined;
  inDesktop: () => boolean;
  openOutside: (url: string) => Promise<unknown>;
  goTo: (url: string) => void;
}

export type AuthorizeOutcome = 'opened-outside' | 'leaving';

export async function startJiraAuthorization(deps: AuthorizeDeps): Promise<AuthorizeOutcome> {
  const reply = await sendAction(await deps.client(), 'JiraCloudFunction', 'authorize-address', {
    organizationId: deps.organizationId(),
  });
  const url = reply.url;
  // Only a web address is followed: anything else is not a sign-in page.
  if (!/^https?:\/\//i.test(url)) throw new Error('The service gave no Jira sign-in address');
  if (deps.inDesktop()) {
    await deps.openOutside(url);
    return 'opened-outside';
  }
  deps.goTo(url);
  return 'leaving';
}
