// The Microsoft sign-in client: one per page, in the shared state "msalClient", with its tokens in
// local storage. Popup sign-in when no account is known, silent renewal after that.
import type { AccountInfo, AuthenticationResult, IPublicClientApplication } from '@azure/msal-browser';
import { markRaw, type Ref } from 'vue';
import { useRuntimeConfig } from '../../core/config/runtime';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { graphGet } from '../../core/gateway/graph';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { ACCOUNT_NAME_KEY, DEFAULT_SCOPES, INTERACTION_STATUS_KEY, msalConfiguration } from './config';

const useClientState = (): Ref<IPublicClientApplication | null> =>
  useSharedState<IPublicClientApplication | null>('msalClient', () => null);

let creating: Promise<IPublicClientApplication> | null = null;

async function createClient(state: Ref<IPublicClientApplication | null>): Promise<IPublicClientApplication> {
  const { PublicClientApplication } = await import('@azure/msal-browser');
  const client = new PublicClientApplication(msalConfiguration(useRuntimeConfig()));
  await client.initialize();
  // Kept raw: the client's own fields must not be wrapped by the reactivity proxies.
  state.value = markRaw(client);
  return client;
}

function storedAccountName(): string | null {
  try {
    return localStorage.getItem(ACCOUNT_NAME_KEY);
  } catch {
    return null;
  }
}

// The address of a sign-in that returned to the page: a code or an error, with the request's state.
function addressCarriesResponse(): boolean {
  const reply = new URLSearchParams(window.location.hash.slice(1) || window.location.search);
  return reply.has('state') && (reply.has('code') || reply.has('error'));
}

export function useMicrosoftAuth() {
  const client = useClientState();
  const user = useCurrentUser();

  async function ready(): Promise<IPublicClientApplication> {
    if (client.value) return client.value;
    creating ??= createClient(client).finally(() => (creating = null));
    return creating;
  }

  function findAccount(msal: IPublicClientApplication): AccountInfo | null {
    const name = storedAccountName() || user.value?.email || '';
    return msal.getAllAccounts().find((account) => account.username === name) ?? null;
  }

  async function acquireTokenSilent(scopes: string[] = DEFAULT_SCOPES): Promise<AuthenticationResult | null> {
    try {
      const msal = await ready();
      const account = findAccount(msal);
      if (!account) return null;
      return await msal.acquireTokenSilent({ scopes, account });
    } catch {
      return null;
    }
  }

  async function popupSignIn(msal: IPublicClientApplication, scopes: string[]): Promise<AuthenticationResult> {
    // A sign-in the user abandoned leaves this marker, which would refuse every later popup.
    sessionStorage.removeItem(INTERACTION_STATUS_KEY);
    const result = await msal.acquireTokenPopup({ scopes });
    if (result.account) localStorage.setItem(ACCOUNT_NAME_KEY, result.account.username);
    return result;
  }

  /** Makes sure a token for the scopes is in the cache, signing in by popup when needed. */
  async function acquireToken(scopes: string[] = DEFAULT_SCOPES): Promise<AuthenticationResult | null> {
    const msal = await ready();
    const account = findAccount(msal);
    if (!account) {
      try {
        return await popupSignIn(msal, scopes);
      } catch (error) {
        console.error('Microsoft sign-in failed:', error);
        reportError(error);
      }
    }
    try {
      const known = findAccount(msal);
      if (!known) throw new Error('No Microsoft account is signed in');
      return await msal.acquireTokenSilent({ scopes, account: known });
    } catch (silentError) {
      reportError(silentError);
      try {
        return await popupSignIn(msal, scopes);
      } catch (error) {
        reportError(error);
        return null;
      }
    }
  }

  /** Completes a sign-in that returned to the redirect page. */
  async function handleRedirect(): Promise<AuthenticationResult | null> {
    if (addressCarriesResponse()) {
      // The page the identity platform returned to hands the reply to the page that asked for it
      // (the popup's opener, or after a full-page redirect the page it started from).
      const { broadcastResponseToMainFrame } = await import('@azure/msal-browser/redirect-bridge');
      await broadcastResponseToMainFrame();
      return null;
    }
    return (await ready()).handleRedirectPromise();
  }

  /** The parsed JSON of a Graph GET, or null. */
  const callEndpoint = (url: string, accessToken: string): Promise<unknown> => graphGet(url, accessToken);

  return { client, acquireTokenSilent, acquireToken, handleRedirect, callEndpoint, ready };
}
