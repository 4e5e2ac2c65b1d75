// A Teams tab is a framed page: only then is the Teams library loaded to ask, so a page opened on
// its own (and the desktop program) never loads it at start.
import { reportError } from '../../core/report-error';

export function detectTeamsTab(): void {
  if (typeof window === 'undefined' || window.parent === window) return;
  import('./useTeams').then(({ useTeams }) => useTeams().initializeMsTeams()).catch(reportError);
}
