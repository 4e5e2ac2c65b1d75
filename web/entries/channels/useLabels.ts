// Channels: saving, deleting and validating them, the new entry a channel prepares and the
// newest own entry of a channel. The store holds the list; the `labels` callable changes it.
import { useI18n } from 'vue-i18n';
import { refusalCode, sendAction, type CallableClient } from '../../core/gateway/callables';
import { entriesClient } from '../../core/gateway/callable-client';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { showToast } from '../../core/layout/toaster';
import { reportError } from '../../core/report-error';
import type { Label, Widget } from '../../core/store/types';
import { useDaily, type Daily } from '../../core/store/useDaily';
import { sanitizeLabelTemplateForWidget, useLabelLastViewed } from '../composables/channel-read';
import { getDefaultLabel, isDuplicateLabelName, labelForUpsert, type ChannelRecord } from './channel';
import type { LabelTemplate } from './templates';

export type LabelResult = { success: true; data?: Label } | { success: false; error: unknown };

/**
 * The message key for a failed save: a name the service finds taken (by a channel this user may not
 * see, which the local test cannot know of) says so, since trying again can never succeed.
 */
export function saveFailureMessage(error: unknown): 'label.duplicateName' | 'label.saveFailed' {
  return refusalCode(error) === 'already-exists' ? 'label.duplicateName' : 'label.saveFailed';
}

/** Shows a page's message at the bottom for 3 s in the warning colour. */
export function showErrorToast(message: string): void {
  showToast(message, { duration: 3000, color: 'warning', position: 'bottom' }).catch(reportError);
}

export async function saveLabel(
  label: object,
  daily: Daily = useDaily(),
  client: () => Promise<CallableClient> = entriesClient,
): Promise<LabelResult> {
  try {
    const reply = await sendAction(await client(), 'labels', 'UPSERT_LABEL', {
      label: labelForUpsert(label as { template?: unknown }),
    });
    const saved = reply;
    daily.updateLabelInLocalState(saved);
    return { success: true, data: saved };
  } catch (error) {
    console.error(error);
    reportError(error);
    return { success: false, error };
  }
}

export async function deleteLabel(
  labelId: string,
  daily: Daily = useDaily(),
  client: () => Promise<CallableClient> = entriesClient,
): Promise<LabelResult> {
  try {
    // The service takes the caller from the token; the uid is sent because the action names it.
    await sendAction(await client(), 'labels', 'DELETE_LABEL', { uid: useCurrentUser().value?.uid, labelId });
    daily.setLabelsInLocalState(daily.labels.value.filter((label) => label.id !== labelId));
    return { success: true };
  } catch (error) {
    reportError(error);
    return { success: false, error };
  }
}

const secondsOf = (entry: Widget) => entry.createdAt?._seconds ?? 0;

/** The user's own entries per channel id, newest first; entries without a channel are left out. */
export function entriesByLabel(entries: readonly Widget[], uid: string): Map<string, Widget[]> {
  const groups = new Map<string, Widget[]>();
  for (const entry of entries) {
    const label = entry.attributes?.label;
    if (entry.ownerId !== uid || typeof label !== 'string' || label === '') continue;
    const group = groups.get(label) ?? [];
    group.push(entry);
    groups.set(label, group);
  }
  for (const group of groups.values()) group.sort((a, b) => secondsOf(b) - secondsOf(a));
  return groups;
}

/** The user's newest own entry of the first channel with exactly this name, or an empty record. */
export function lastEntryForLabel(
  labels: readonly Label[],
  entries: readonly Widget[],
  uid: string,
  name: string,
): Widget | Record<string, never> {
  const label = labels.find((candidate) => candidate.name === name);
  if (!label) return {};
  return entriesByLabel(entries, uid).get(label.id)?.[0] ?? {};
}

/** A new channel from a library template; its emoji stays for the side navigation to choose. */
export function labelFromTemplate(template: LabelTemplate, base: ChannelRecord): ChannelRecord {
  return {
    ...base,
    name: template.name,
    description: template.description,
    period: template.period,
    template: template.template,
    templateTitle: template.templateTitle,
    templateEnabled: Boolean(template.template) || template.templateTitle !== '',
    schedule: '',
    visibility: 'organization',
  };
}

/** Call from a component's set-up: the duplicate-name message comes from the catalogue. */
export function useLabels(daily: Daily = useDaily()) {
  const { t } = useI18n();
  const user = useCurrentUser();
  const uid = () => user.value?.uid ?? '';
  const { updateLabelLastViewed } = useLabelLastViewed(daily);

  return {
    labels: daily.labels,
    getDefaultLabel: () => getDefaultLabel(uid(), daily.activeOrganizationId.value ?? ''),
    saveLabel: (label: object) => saveLabel(label, daily),
    deleteLabel: (labelId: string) => deleteLabel(labelId, daily),
    validateLabelName(label: { id?: string; name?: string; organizationId?: string }): boolean {
      if (!isDuplicateLabelName(label, daily.labels.value)) return true;
      showErrorToast(t('label.duplicateName'));
      return false;
    },
    showErrorToast,
    getEntriesByLabel: () => entriesByLabel(daily.entries.value, uid()),
    getLastEntryForLabel: (name: string) => lastEntryForLabel(daily.labels.value, daily.entries.value, uid(), name),
    sanitizeLabelTemplateForWidget,
    updateLabelLastViewed,
  };
}
