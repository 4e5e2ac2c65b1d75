// The team settings' saves, in the order the service needs them: create, then the picture under the
// new id, then the record; or the picture, the record, the attributes and a fresh load of the store.
import { useRuntimeConfig } from '../core/config/runtime';
import { APP_NAME } from '../core/gateway/callables';
import { useDaily } from '../core/store/useDaily';
import { coreBehaviourToSend, organizationIconPath, type CoreBehaviour } from './organization';
import { uploadFile } from './upload-file';
import { useOrganization, type OrganizationAttributes } from './useOrganization';

export const ICON_PERMISSION_MESSAGE =
  'You do not have permission to change the organization icon. Please contact the owner.';

export interface SettingsValues {
  name: string;
  timezone: string;
  coreBehaviour: CoreBehaviour;
  picture: File | null;
}

export function useSettingsFlows() {
  const daily = useDaily();
  const { createOrganization, updateOrganization, updateOrganizationDaily, archivedOrganizations } = useOrganization();

  async function uploadPicture(organizationId: string, picture: File | null) {
    if (!picture) return undefined;
    const path = organizationIconPath(organizationId, crypto.randomUUID(), picture.name);
    return uploadFile(path, picture, ICON_PERMISSION_MESSAGE);
  }

  const recordOf = (values: SettingsValues, logoURL: string | undefined): OrganizationAttributes => ({
    name: values.name,
    timezone: values.timezone,
    ...(logoURL ? { logoURL } : {}),
  });

  /** The new organization's id. */
  async function create(values: SettingsValues): Promise<string> {
    const reply = await createOrganization({
      type: 'ORGANIZATION_CREATE',
      appName: APP_NAME.OSTRELLE,
      name: values.name,
      attributes: { coreBehaviour: [coreBehaviourToSend(values.coreBehaviour)] },
    });
    if (!reply?.id) throw new Error('The service did not return the new organization');
    const logoURL = await uploadPicture(reply.id, values.picture);
    await updateOrganization(recordOf(values, logoURL), reply.id);
    return reply.id;
  }

  async function update(values: SettingsValues): Promise<void> {
    const organizationId = daily.activeOrganizationId.value ?? '';
    const logoURL = await uploadPicture(organizationId, values.picture);
    await updateOrganization(recordOf(values, logoURL), organizationId);
    await updateOrganizationDaily({ coreBehaviour: [coreBehaviourToSend(values.coreBehaviour)] });
    await daily.initialize(organizationId, true);
  }

  async function archive(): Promise<void> {
    await updateOrganization({ archived: true });
    window.location.assign(`${useRuntimeConfig().appUrl}/`);
  }

  /** Brings an archived organization back and loads it; its id, for the page to go to. */
  async function restore(organizationId: string): Promise<string> {
    await updateOrganization({ archived: false }, organizationId);
    await daily.initialize(organizationId, true);
    return organizationId;
  }

  return { create, update, archive, restore, archivedOrganizations };
}
