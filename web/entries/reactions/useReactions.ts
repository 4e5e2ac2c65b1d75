// Reactions on entries and comments: one page-wide cache by resource id, batched loading, add,
// remove and refresh, all through `dailyReactions`.
import { modalController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';
import { sendAction, type CallableClient } from '../../core/gateway/callables';
import { showToast } from '../../core/layout/toaster';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { entriesClient } from '../../core/gateway/callable-client';
import { isPhoneWidth } from '../../core/ui/device';

export type ResourceKind = 'widget' | 'comment';

import type { ReactionCache, ReactionRecord } from '../../core/gateway/replies';

export type { ReactionCache, ReactionRecord };

export interface ReactionRequest {
  resourceId: string;
  resourceType: ResourceKind;
  type: 'emoji';
  value: string;
  mappedResourceId?: string;
  mappedResourceType?: ResourceKind;
}

export interface FetchReactionsOptions {
  resourceIds?: string[];
  resourceType?: ResourceKind;
  mappedResourceIds?: string[];
  mappedResourceType?: ResourceKind | null;
  reactionType?: string;
}

/** The kinds a resource was loaded with; a refresh asks for it with the same ones. */
interface ResourceKinds {
  resourceType: ResourceKind;
  mappedResourceType: ResourceKind | null;
  reactionType: string;
}

interface QueuedBatch extends ResourceKinds {
  ids: Set<string>;
}

export const BATCH_DELAY_MS = 250;
type ModalComponent = Parameters<typeof modalController.create>[0]['component'];

export const FETCH_FAILED = 'Failed to load emojis. Please refresh the page.';
export const ADD_FAILED = 'Failed to add the emoji. Please try again.';
export const REMOVE_FAILED = 'Failed to remove the emoji. Please try again.';

export interface ReactionDeps {
  client: () => Promise<CallableClient>;
  toast: (message: string) => void;
}

const defaultDeps: ReactionDeps = {
  client: entriesClient,
  toast: (message) => void showToast(message, { color: 'danger' }).catch(reportError),
};

let deps: ReactionDeps = defaultDeps;

/** Tests only: calls and toasts go here until set back to null. */
export function useReactionDepsForTests(next: Partial<ReactionDeps> | null): void {
  deps = next ? { ...defaultDeps, ...next } : defaultDeps;
}

let emojiPickerModal: Component | null = null;
let usersModal: Component | null = null;

/** The picker and users modals register here, so this module does not import the components. */
export function setReactionModals(picker: Component, users: Component): void {
  emojiPickerModal = markRaw(picker);
  usersModal = markRaw(users);
}

function kindKey(kinds: ResourceKinds): string {
  return `${kinds.resourceType}|${kinds.mappedResourceType ?? ''}|${kinds.reactionType}`;
}

function desktopWidth(): boolean {
  return typeof window !== 'undefined' && !isPhoneWidth();
}

let batchTimer: ReturnType<typeof setTimeout> | undefined;

export function useReactions() {
  const reactions = useSharedState<ReactionCache>('reactions', () => ({}));
  // One queue per resource kind: ids queued by a comment panel and an entry panel in the same
  // 250 ms go out in separate requests, each with its own kinds.
  const fetchReactionsQueue = useSharedState<Map<string, QueuedBatch>>('fetchReactionsQueue', () => new Map());
  const resourceKinds = useSharedState<Map<string, ResourceKinds>>('reactionResourceKinds', () => new Map());

  const remember = (ids: Iterable<string>, kinds: ResourceKinds) => {
    for (const id of ids) resourceKinds.value.set(id, kinds);
  };

  const merge = (reply: ReactionCache) => {
    reactions.value = { ...reactions.value, ...reply };
  };

  const request = async (payload: Record<string, unknown>): Promise<ReactionCache | null> => {
    try {
      return await sendAction(await deps.client(), 'dailyReactions', 'FETCH_REACTIONS', payload);
    } catch (error) {
      deps.toast(FETCH_FAILED);
      reportError(error);
      return null;
    }
  };

  const sendBatch = async (batch: QueuedBatch) => {
    const reply = await request({
      reactionType: batch.reactionType,
      resourceIds: [...batch.ids],
      resourceType: batch.resourceType,
      mappedResourceType: batch.mappedResourceType,
    });
    if (reply) merge(reply);
  };

  const runBatch = () => {
    batchTimer = undefined;
    const batches = [...fetchReactionsQueue.value.values()].filter((batch) => batch.ids.size > 0);
    fetchReactionsQueue.value = new Map();
    return Promise.all(batches.map(sendBatch));
  };

  const scheduleBatch = () => {
    if (batchTimer !== undefined) clearTimeout(batchTimer);
    batchTimer = setTimeout(() => void runBatch().catch(reportError), BATCH_DELAY_MS);
  };

  const fetchReactions = async (options: FetchReactionsOptions): Promise<void> => {
    const reactionType = options.reactionType ?? 'emoji';
    if (options.resourceIds && options.resourceIds.length > 0) {
      const kinds: ResourceKinds = {
        resourceType: options.resourceType ?? 'widget',
        mappedResourceType: options.mappedResourceType ?? null,
        reactionType,
      };
      const key = kindKey(kinds);
      const batch = fetchReactionsQueue.value.get(key) ?? { ...kinds, ids: new Set<string>() };
      for (const id of options.resourceIds) batch.ids.add(id);
      fetchReactionsQueue.value.set(key, batch);
      remember(options.resourceIds, kinds);
      scheduleBatch();
      return;
    }
    const reply = await request({ ...options, reactionType });
    if (!reply) return;
    // A mapped fetch answers the comments of the given entries.
    if (options.mappedResourceIds) {
      remember(Object.keys(reply), {
        resourceType: 'comment',
        mappedResourceType: options.mappedResourceType ?? 'widget',
        reactionType,
      });
    }
    merge(reply);
  };

  const change = async (action: 'ADD_REACTION' | 'REMOVE_REACTION', reaction: ReactionRequest): Promise<boolean> => {
    try {
      const reply = await sendAction(await deps.client(), 'dailyReactions', action, {
        reaction,
      });
      reactions.value = { ...reactions.value, [reaction.resourceId]: reply ?? {} };
      if (!resourceKinds.value.has(reaction.resourceId)) {
        remember([reaction.resourceId], {
          resourceType: reaction.resourceType,
          mappedResourceType: reaction.mappedResourceType ?? null,
          reactionType: reaction.type,
        });
      }
      return true;
    } catch (error) {
      deps.toast(action === 'ADD_REACTION' ? ADD_FAILED : REMOVE_FAILED);
      reportError(error);
      return false;
    }
  };

  // Each cached id is asked for with the kinds it was loaded with; ids of unknown kind take the given one.
  const refreshReactions = async (resourceType: ResourceKind = 'widget', reactionType = 'emoji'): Promise<void> => {
    const ids = Object.keys(reactions.value);
    if (ids.length === 0) return;
    const groups = new Map<string, QueuedBatch>();
    for (const id of ids) {
      const kinds = resourceKinds.value.get(id) ?? { resourceType, mappedResourceType: null, reactionType };
      const key = kindKey(kinds);
      const group = groups.get(key) ?? { ...kinds, ids: new Set<string>() };
      group.ids.add(id);
      groups.set(key, group);
    }
    const replies = await Promise.all(
      [...groups.values()].map((group) =>
        request({
          reactionType: group.reactionType,
          resourceIds: [...group.ids],
          resourceType: group.resourceType,
          mappedResourceType: group.mappedResourceType,
        }),
      ),
    );
    if (replies.some((reply) => reply === null)) return;
    reactions.value = Object.assign({}, ...replies) as ReactionCache;
  };

  const openEmojiPickerModal = async (properties: Record<string, unknown>) => {
    if (!emojiPickerModal) throw new Error('The emoji picker is not registered');
    const phone = !desktopWidth();
    const modal = await modalController.create({
      component: emojiPickerModal as ModalComponent,
      componentProps: properties,
      cssClass: ['modal-custom-height', 'emoji-picker-modal-box'],
      animated: phone,
      ...(phone ? { breakpoints: [0, 1], initialBreakpoint: 1 } : {}),
    });
    await modal.present();
    return modal;
  };

  const openEmojiUsersReactionModal = async (emoji: string, userIds: string[]) => {
    if (!usersModal) throw new Error('The reaction users list is not registered');
    const modal = await modalController.create({
      component: usersModal as ModalComponent,
      componentProps: { emoji, userIds },
      breakpoints: [0, 0.5, 0.75, 1],
      initialBreakpoint: 0.5,
      animated: !desktopWidth(),
    });
    await modal.present();
    return modal;
  };

  return {
    reactions,
    fetchReactionsQueue,
    fetchReactions,
    addReaction: (reaction: ReactionRequest) => change('ADD_REACTION', reaction),
    removeReaction: (reaction: ReactionRequest) => change('REMOVE_REACTION', reaction),
    refreshReactions,
    openEmojiPickerModal,
    openEmojiUsersReactionModal,
  };
}

/** Tests only: drops a pending batch timer. */
export function cancelReactionBatchForTests(): void {
  if (batchTimer !== undefined) clearTimeout(batchTimer);
  batchTimer = undefined;
}
