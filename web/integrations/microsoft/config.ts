// The sign-in client's configuration, from the build's settings: the application, the authority
// (sign-in address and directory), the return page on the web application and a local-storage cache.
import type { Configuration } from '@azure/msal-browser';
import type { RuntimeConfig } from '../../core/config/runtime';

export const DEFAULT_SCOPES = ['User.Read', 'Mail.Read', 'Calendars.Read', 'Tasks.Read', 'Notes.Read'];

/** Local storage: the user name of the account last signed in by popup. */
export const ACCOUNT_NAME_KEY = 'msal.halvorn.email';
/** Session storage: the sign-in client's marker of an unfinished interaction. */
export const INTERACTION_STATUS_KEY = 'msal.interaction.status';

export const trimSlash = (address: string): string => address.replace(/\/+$/, '');

export function msalConfiguration(config: RuntimeConfig): Configuration {
  const { clientId, tenantId, signInAddress } = config.microsoft;
  const authority = `${trimSlash(signInAddress)}/${tenantId}`;
  return {
    auth: {
      clientId,
      authority,
      // The authority's host is named here, so the client asks it alone for its endpoints.
      knownAuthorities: [new URL(authority).host],
      redirectUri: `${trimSlash(config.appUrl)}/ms-redirect`,
    },
    cache: { cacheLocation: 'localStorage' },
  };
}

/** Whether the build names a Microsoft application at all. */
export const microsoftConfigured = (config: RuntimeConfig): boolean =>
  config.microsoft.clientId !== '' && config.microsoft.tenantId !== '';
