// The organization's service calls: create, update of its record, update of its attributes, and
// its Markdown snapshot.
import { entriesClient } from '../../shell/gateway/callable-client';
import { sendAction } from '../../shell/gateway/callables';
import { useDaily } from '../../shell/store/useDaily';
import type { ExportOptions } from '../profile/profile-rules';
import type { CoreBehaviour } from './organization';

export interface OrganizationAttributes {
  name?: string;
  timezone?: string;
  logoURL?: string;
  archived?: boolean;
}

export function useOrganization() {
  const daily = useDaily();
  const activeId = () => daily.activeOrganizationId.value ?? '';
  return {
    /** The raw callable: the whole request goes as given. */
    createOrganization: async (request: Record<string, unknown>) =>
      (await (await entriesClient()).call('dailyOrganization', request)).data as { id?: string } | null,
    updateOrganization: async (attributes: OrganizationAttributes, organizationId: string = activeId()) =>
      sendAction(await entriesClient(), 'dailyOrganization', 'ORGANIZATION_UPDATE', { organizationId, attributes }),
    updateOrganizationDaily: async (attributes: { coreBehaviour: CoreBehaviour[] }) =>
      sendAction(await entriesClient(), 'dailyOrganization', 'ORGANIZATION_DAILY_UPDATE', {
        organizationId: activeId(),
        attributes,
      }),
    /** The organization as Markdown, made by the service from the chosen options. */
    markdownSnapshot: async (options: ExportOptions) =>
      sendAction<'dailyInit', unknown>(await entriesClient(), 'dailyInit', 'MARKDOWN_SNAPSHOT', {
        options: { ...options },
      }),
  };
}
