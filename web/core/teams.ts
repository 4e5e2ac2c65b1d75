// Whether the page runs inside Microsoft Teams: the Teams integration finds it out, and the inbox
// (no push offer inside Teams) and the profile's sign-out (back to the Teams entry page) read it.
import type { Ref } from 'vue';
import { useSharedState } from './store/shared';

export const useIsInTeams = (): Ref<boolean> => useSharedState('isInTeams', () => false);
export const useTeamsInitialized = (): Ref<boolean> => useSharedState('teamsInitialized', () => false);

/** The page sign-out leads to: the Teams entry page inside Teams, else the start page. */
export const signedOutPage = (inTeams: boolean): string => (inTeams ? '/ms-teams' : '/');
