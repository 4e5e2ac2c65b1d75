// The user's own posts of a private channel, which the store does not list.
import { APP_NAME, sendAction, type CallableClient } from '../../core/gateway/callables';
import type { EntryRecord } from '../../core/model/records';
import { PRIVATE_LABELS } from '../model/widget';
import { entriesClient } from '../../core/gateway/callable-client';

/** None for a channel that is not private: the store already lists every post of those. */
export async function fetchOwnChannelPosts(
  labelId: string,
  client: () => Promise<CallableClient> = entriesClient,
): Promise<EntryRecord[]> {
  if (!PRIVATE_LABELS.includes(labelId)) return [];
  const reply = await sendAction(await client(), 'dailyInit', 'FETCH_MY_WIDGETS_BY_LABEL_ID', {
    labelId,
    appName: APP_NAME.OSTRELLE,
  });
  return reply;
}
