// A channel's last-viewed mark and the new entry prepared from a channel's template.
import { sendAction, type CallableClient } from '../../core/gateway/callables';
import { nowTimestamp } from '../../core/store/derived';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import type { Daily } from '../../core/store/useDaily';
import type { EntryWidget } from '../model/widget';
import { entriesClient } from '../../core/gateway/callable-client';

export interface ChannelTemplate {
  id: string;
  templateEnabled?: boolean;
  templateTitle?: string;
  template?: unknown;
}

/** A new entry of the channel: its template's title and document when the template is on. */
export function sanitizeLabelTemplateForWidget(label: ChannelTemplate, widget: Partial<EntryWidget> = {}): EntryWidget {
  let template = label.template;
  if (typeof template === 'string') {
    try {
      template = JSON.parse(template);
    } catch {
      // Not JSON: the text itself is the template.
    }
  }
  const hasTemplate = template !== undefined && template !== null && template !== '';
  return {
    ...widget,
    id: null,
    title: label.templateEnabled ? (label.templateTitle ?? '') : '',
    content: label.templateEnabled && hasTemplate ? template : '',
    attributes: { ...(widget.attributes ?? {}), label: label.id },
    isLabelNote: true,
  };
}

const IDLE_TIMEOUT_MS = 5000;
const FALLBACK_DELAY_MS = 100;

function whenIdle(run: () => void): void {
  const idle = (globalThis as { requestIdleCallback?: (cb: () => void, options: { timeout: number }) => number })
    .requestIdleCallback;
  if (typeof idle === 'function') idle(run, { timeout: IDLE_TIMEOUT_MS });
  else setTimeout(run, FALLBACK_DELAY_MS);
}

/** Records, when the page is idle, that the user has seen the channel now. */
export function useLabelLastViewed(daily: Daily, client: () => Promise<CallableClient> = entriesClient) {
  const pending = useSharedState('pendingLabelUpdates', () => new Set<string>());
  const active = useSharedState('activeLabelUpdateId', () => '');

  async function write(labelId: string): Promise<void> {
    if (active.value === labelId || !pending.value.has(labelId)) return;
    active.value = labelId;
    pending.value.delete(labelId);
    try {
      // The profile keeps this mark as `seconds`/`nanoseconds`, unlike the service's other timestamps.
      const now = nowTimestamp();
      const lastViewed = { seconds: now._seconds, nanoseconds: now._nanoseconds };
      daily.updateDailyProfileLabelsForLabel(labelId, lastViewed);
      const reply = await sendAction(await client(), 'dailyInit', 'PROFILE_UPDATE', {
        setOrganizationId: daily.activeOrganizationId.value,
        attributes: { labelsState: { [labelId]: { lastViewed } } },
      });
      const profile = reply.dailyProfile;
      if (profile) daily.state.value.actual.dailyProfile = profile;
    } finally {
      active.value = '';
    }
  }

  return {
    updateLabelLastViewed(labelId: string): void {
      pending.value.add(labelId);
      whenIdle(() => void write(labelId).catch(reportError));
    },
  };
}
