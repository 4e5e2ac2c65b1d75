// Saving and deleting channels through the `labels` callable; the store is patched on success.
import { callableClient, sendAction } from '../../shell/gateway/callables';
import { initializeService } from '../../shell/gateway/service';
import { readChannel } from '../../shell/model/records';
import { reportError } from '../../shell/report-error';
import { useDaily } from '../../shell/store/useDaily';
import { useCurrentUser } from '../../shell/gateway/auth-state';

export type LabelResult = { success: true; data?: unknown } | { success: false; error: unknown };

async function client() {
  return callableClient((await initializeService()).functions);
}

export async function saveLabel(label: Record<string, unknown>): Promise<LabelResult> {
  const daily = useDaily();
  const template = label.template;
  const sent = template && typeof template !== 'string' ? { ...label, template: JSON.stringify(template) } : label;
  try {
    const saved = await sendAction(await client(), 'labels', 'UPSERT_LABEL', { label: sent });
    const channel = readChannel(saved);
    if (channel) daily.updateLabelInLocalState(channel);
    return { success: true, data: saved };
  } catch (error) {
    console.error(error);
    reportError(error);
    return { success: false, error };
  }
}

export async function deleteLabel(labelId: string): Promise<LabelResult> {
  const daily = useDaily();
  try {
    await sendAction(await client(), 'labels', 'DELETE_LABEL', { uid: useCurrentUser().value?.uid, labelId });
    daily.setLabelsInLocalState(daily.labels.value.filter((label) => label.id !== labelId));
    return { success: true };
  } catch (error) {
    reportError(error);
    return { success: false, error };
  }
}

// The client builds these; the service stores none of them and refuses to change them.
const BUILT_IN_ACTIONLESS = ['__uncategorized', 'daily-update', 'private-meeting-notes'];

/**
 * "edit" and "delete" for channels the user may change, by the service's own rule: the owner, a
 * member, or anyone for an organization-wide channel; none for the built-in ones.
 */
export function channelActions(
  label: { id?: string; ownerId?: string; members?: string[]; visibility?: string },
  uid: string | undefined,
): Array<'edit' | 'delete'> {
  if (!label.id || BUILT_IN_ACTIONLESS.includes(label.id)) return [];
  const allowed =
    label.ownerId === uid || (uid !== undefined && label.members?.includes(uid)) || label.visibility === 'organization';
  return allowed ? ['edit', 'delete'] : [];
}
