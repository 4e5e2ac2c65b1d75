// The organization's service calls: create, update of its record, update of its attributes, the
// archived organizations the user owns, and its Markdown snapshot.
import { entriesClient } from '../core/gateway/callable-client';
import { sendAction } from '../core/gateway/callables';
import { readReply } from '../core/gateway/replies';
import { useDaily } from '../core/store/useDaily';
import type { ExportOptions } from './profile/profile-rules';
import type { CoreBehaviour } from './organization';

export interface OrganizationAttributes {
  name?: string;
  timezone?: string;
  logoURL?: string;
  archived?: boolean;
}

export type { ArchivedOrganization } from '../core/gateway/replies';

export function useOrganization() {
  const daily = useDaily();
  const activeId = () => daily.activeOrganizationId.value ?? '';
  return {
    /** The raw callable: the whole request goes as given. */
    createOrganization: async (request: Record<string, unknown>) =>
      readReply(
        'dailyOrganization',
        'ORGANIZATION_CREATE',
        (await (await entriesClient()).call('dailyOrganization', request)).data,
      ),
    updateOrganization: async (attributes: OrganizationAttributes, organizationId: string = activeId()) =>
      sendAction(await entriesClient(), 'dailyOrganization', 'ORGANIZATION_UPDATE', { organizationId, attributes }),
    updateOrganizationDaily: async (attributes: { coreBehaviour: CoreBehaviour[] }) =>
      sendAction(await entriesClient(), 'dailyOrganization', 'ORGANIZATION_DAILY_UPDATE', {
        organizationId: activeId(),
        attributes,
      }),
    /** The archived organizations the signed-in user owns: only he can bring them back. */
    archivedOrganizations: async () =>
      sendAction(await entriesClient(), 'dailyOrganization', 'ORGANIZATION_FETCH_ARCHIVED'),
    /** The organization as Markdown, made by the service from the chosen options. */
    markdownSnapshot: async (options: ExportOptions) =>
      sendAction(await entriesClient(), 'dailyInit', 'MARKDOWN_SNAPSHOT', {
        options: { ...options },
      }),
  };
}
