// Microsoft Teams: whether the page runs as a Teams tab, and the sign-in through Teams'
// authentication window, which opens the sign-in page with the Teams notices switched on.
import { useIsInTeams, useTeamsInitialized } from '../../core/teams';
import { reportError } from '../../core/report-error';

export type TeamsLibrary = Pick<typeof import('@microsoft/teams-js'), 'app' | 'authentication'>;

const loadTeams = (): Promise<TeamsLibrary> => import('@microsoft/teams-js');

const MOBILE_TEAMS = /TeamsMobile|TeamsiOS|TeamsAndroid/i;

export const TEAMS_SIGN_IN_PATH = '/auth?useRedirect=true&isInTeams=true';

/** Teams' phone apps open the sign-in outside themselves: a launched app with a Teams phone agent. */
export async function isMobileTeams(teams: TeamsLibrary, userAgent: string): Promise<boolean> {
  try {
    await teams.app.initialize();
  } catch (error) {
    console.error('Error initializing Teams app:', error);
    return false;
  }
  const context = await teams.app.getContext();
  if (!context.app?.appLaunchId) return false;
  const mobile = MOBILE_TEAMS.test(userAgent);
  console.log('Is in mobile Teams app:', mobile);
  return mobile;
}

export function useTeams(load: () => Promise<TeamsLibrary> = loadTeams) {
  const isInTeams = useIsInTeams();
  const teamsInitialized = useTeamsInitialized();

  async function initializeMsTeams(): Promise<void> {
    if (teamsInitialized.value) return;
    try {
      const teams = await load();
      await teams.app.initialize();
      await teams.app.getContext();
      isInTeams.value = true;
      teamsInitialized.value = true;
    } catch (error) {
      // Outside Teams the library fails with a message the error reporter leaves out.
      isInTeams.value = false;
      reportError(error);
    }
  }

  /** Signs in through Teams' authentication window; true when Teams reports success. */
  async function startAuthFlow(): Promise<boolean> {
    try {
      const teams = await load();
      const isExternal = await isMobileTeams(teams, navigator.userAgent);
      const url = new URL(TEAMS_SIGN_IN_PATH, window.location.origin).toString();
      const result = await teams.authentication.authenticate({ url, isExternal });
      console.log('Teams sign-in:', result);
      return true;
    } catch (error) {
      console.error('Teams sign-in failed:', error);
      reportError(error);
      return false;
    }
  }

  return { isInTeams, initializeMsTeams, startAuthFlow };
}
