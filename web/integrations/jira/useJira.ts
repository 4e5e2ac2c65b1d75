// The Jira functions bound to the active organization, with the chosen default project.
import { entriesClient } from '../../shell/gateway/callable-client';
import { useSharedState } from '../../shell/store/shared';
import { useDaily } from '../../shell/store/useDaily';
import { jiraFunctions } from './jira-functions';

export function useJira() {
  const daily = useDaily();
  const defaultProjectId = useSharedState<string | null>('defaultProjectId', () => null);
  return {
    defaultProjectId,
    ...jiraFunctions({ client: entriesClient, organizationId: () => daily.activeOrganizationId.value }),
  };
}
