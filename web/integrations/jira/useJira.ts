// The Jira functions bound to the active organization, with the chosen default project.
import { entriesClient } from '../../core/gateway/callable-client';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import { jiraFunctions } from './jira-functions';

export function useJira() {
  const daily = useDaily();
  const defaultProjectId = useSharedState<string | null>('defaultProjectId', () => null);
  return {
    defaultProjectId,
    ...jiraFunctions({ client: entriesClient, organizationId: () => daily.activeOrganizationId.value }),
  };
}
