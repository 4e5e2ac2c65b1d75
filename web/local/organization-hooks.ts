// Local builds only: opens the team settings and the member list, whose place on the settings page
// is not drawn yet, so that the end-to-end tests can reach them.
import { openOrganizationSettings, openTeamMembers } from '../organization/open-modals';

declare global {
  interface Window {
    __OSTRELLE_ORGANIZATION__?: {
      openSettings(action: 'create' | 'update'): Promise<void>;
      openMembers(): Promise<void>;
    };
  }
}

export function exposeOrganizationTestHooks(): void {
  window.__OSTRELLE_ORGANIZATION__ ??= {
    openSettings: async (action) => {
      await openOrganizationSettings(action);
    },
    openMembers: async () => {
      await openTeamMembers();
    },
  };
}
