// The organization's task tags: one request per organization and page load, shared by every tag
// field, and the list of tags changed in the tag editor since it loaded them.
import { sendAction, type CallableClient } from '../../core/gateway/callables';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import { entriesClient } from '../../core/gateway/callable-client';
import type { ChangedTag } from '../model/tags';
import type { TaskTag } from '../model/task';

/** The one list every editor changes in place; the reply's list, or an empty one. */
interface TagsHolder {
  tags: TaskTag[];
}

export interface OrganizationTagsDeps {
  organizationId: () => string | undefined;
  client: () => Promise<CallableClient>;
}

export function useChangedTags() {
  const changedTags = useSharedState<ChangedTag[]>('changedTags', () => []);
  return {
    changedTags,
    setChangedTags: (tags: ChangedTag[]) => (changedTags.value = tags),
    getChangedTags: () => changedTags.value,
  };
}

export function useOrganizationTags(overrides: Partial<OrganizationTagsDeps> = {}) {
  const deps: OrganizationTagsDeps = {
    organizationId: overrides.organizationId ?? (() => useDaily().activeOrganizationId.value),
    client: overrides.client ?? entriesClient,
  };
  const allOrganizationTags = useSharedState<TaskTag[]>('allOrganizationTags', () => []);
  const request = useSharedState<Promise<TagsHolder> | null>('fetchOrganizationTags', () => null);
  const requestOrganization = useSharedState<string>('fetchOrganizationTagsOrganization', () => '');

  function send(organizationId: string): Promise<TagsHolder> {
    const sent = deps
      .client()
      .then((client) =>
        sendAction(client, 'dailyInit', 'GET_ALL_ORGANIZATION_TAGS', {
          organizationId,
        }),
      )
      .then((tags) => ({ tags }));
    // A failed request is not kept: the next call asks again instead of failing the same way
    // until the page is loaded again.
    sent.catch(() => {
      if (request.value === sent) {
        request.value = null;
        requestOrganization.value = '';
      }
    });
    return sent;
  }

  async function fetchAllOrganizationTags(): Promise<{ allOrganizationTags: TaskTag[] }> {
    const organizationId = deps.organizationId() ?? '';
    if (!request.value || requestOrganization.value !== organizationId) {
      request.value = send(organizationId);
      requestOrganization.value = organizationId;
    }
    const holder = await request.value;
    allOrganizationTags.value = holder.tags;
    return { allOrganizationTags: allOrganizationTags.value };
  }

  return { allOrganizationTags, fetchAllOrganizationTags };
}
