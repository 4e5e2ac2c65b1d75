// Tells the Teams client how the sign-in inside its authentication window ended.
import { reportError } from '../../core/report-error';

async function teamsAuthentication() {
  const teams = await import('@microsoft/teams-js');
  await teams.app.initialize();
  return teams.authentication;
}

export async function notifyTeamsSuccess(): Promise<void> {
  (await teamsAuthentication()).notifySuccess('Success');
}

export function notifyTeamsFailure(error: unknown): void {
  teamsAuthentication()
    .then((authentication) => authentication.notifyFailure(error instanceof Error ? error.message : String(error)))
    .catch(reportError);
}
