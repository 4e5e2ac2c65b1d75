// The organization's service calls: create, update of its record, update of its attributes, the
// archived organizations the user owns, and its Markdown snapshot.
import { entriesClient } from '../core/gateway/callable-client';
import { sendAction } from '../core/gateway/callables';
import { isObject } from '../core/model/records';
import { useDaily } from '../core/store/useDaily';
import type { ExportOptions } from './profile/profile-rules';
import type { CoreBehaviour } from './organization';

export interface OrganizationAttributes {
  name?: string;
  timezone?: string;
  logoURL?: string;
  archived?: boolean;
}

export interface ArchivedOrganization {
  id: string;
  name: string;
  logoURL: string | null;
}

function readArchived(reply: unknown): ArchivedOrganization[] {
  const list = isObject(reply) && Array.isArray(reply.organizations) ? reply.organizations : [];
  return list.flatMap((item): ArchivedOrganization[] =>
    isObject(item) && typeof item.id === 'string' && typeof item.name === 'string'
      ? [{ id: item.id, name: item.name, logoURL: typeof item.logoURL === 'string' ? item.logoURL : null }]
      : [],
  );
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
    /** The archived organizations the signed-in user owns: only he can bring them back. */
    archivedOrganizations: async () =>
      readArchived(await sendAction(await entriesClient(), 'dailyOrganization', 'ORGANIZATION_FETCH_ARCHIVED')),
    /** The organization as Markdown, made by the service from the chosen options. */
    markdownSnapshot: async (options: ExportOptions) =>
      sendAction<'dailyInit', unknown>(await entriesClient(), 'dailyInit', 'MARKDOWN_SNAPSHOT', {
        options: { ...options },
      }),
  };
}
