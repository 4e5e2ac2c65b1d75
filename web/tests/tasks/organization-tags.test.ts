import { describe, expect, it } from 'vitest';
import { useOrganizationTags } from '../../tasks/composables/organization-tags';
import { flush, heldCallables } from '../fixtures';

function setup() {
  const client = heldCallables();
  let organizationId = 'org1';
  const tags = useOrganizationTags({ organizationId: () => organizationId, client: async () => client });
  return { client, tags, switchTo: (id: string) => (organizationId = id) };
}

describe('organization tags', () => {
  it('two callers at once share one request; a later call reuses its reply', async () => {
    const { client, tags } = setup();
    const first = tags.fetchAllOrganizationTags();
    const second = tags.fetchAllOrganizationTags();
    await flush();
    expect(client.requests).toHaveLength(1);
    expect(client.requests[0]!.data).toEqual({ type: 'GET_ALL_ORGANIZATION_TAGS', organizationId: 'org1' });
    client.requests[0]!.resolve({ uniqueTaskTags: [{ id: 'a', name: 'design', color: '#112233' }] });
    expect((await first).allOrganizationTags).toEqual([{ id: 'a', name: 'design', color: '#112233' }]);
    await second;
    // A tag added in an editor stays for the next field that loads the list.
    tags.allOrganizationTags.value.push({ id: 'b', name: 'new', color: '#000001' });
    const third = await tags.fetchAllOrganizationTags();
    expect(client.requests).toHaveLength(1);
    expect(third.allOrganizationTags.map((tag) => tag.name)).toEqual(['design', 'new']);
  });

  it('asks again for another organization', async () => {
    const { client, tags, switchTo } = setup();
    const first = tags.fetchAllOrganizationTags();
    await flush();
    client.requests[0]!.resolve({});
    expect((await first).allOrganizationTags).toEqual([]);
    switchTo('org2');
    const second = tags.fetchAllOrganizationTags();
    await flush();
    expect(client.requests.map((request) => request.data.organizationId)).toEqual(['org1', 'org2']);
    client.requests[1]!.resolve({ uniqueTaskTags: [] });
    await second;
  });

  it('does not keep a failed request: the next call asks again and can succeed', async () => {
    const { client, tags } = setup();
    const failing = tags.fetchAllOrganizationTags();
    await flush();
    client.requests[0]!.reject(new Error('unavailable'));
    await expect(failing).rejects.toThrow('unavailable');
    const retry = tags.fetchAllOrganizationTags();
    await flush();
    expect(client.requests).toHaveLength(2);
    client.requests[1]!.resolve({ uniqueTaskTags: [{ id: 'a', name: 'design' }] });
    expect((await retry).allOrganizationTags).toEqual([{ id: 'a', name: 'design' }]);
  });
});
