// Comments of entries through `dailyReactions`: every call reports its failure with a toast and
// returns a neutral result, so the list stays as it was.
import { modalController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';
import { sendAction, type CallableClient } from '../../core/gateway/callables';
import type { ReplyOf } from '../../core/gateway/replies';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { showToast } from '../../core/layout/toaster';
import { reportError } from '../../core/report-error';
import { entriesClient } from '../../core/gateway/callable-client';
import { relativeTime } from '../model/relative-time';
import type { CommentRecord, PendingComment } from './comment-rules';
import { isPhoneWidth } from '../../core/ui/device';

export const COMMENT_FAILURES = {
  add: 'Failed to add the comment. Please try again.',
  fetch: 'Failed to load comments. Please try again.',
  get: 'Failed to load comment. Please try again.',
  update: 'Failed to update the comment. Please try again.',
  remove: 'Failed to remove the comment. Please try again.',
} as const;

export interface CommentDeps {
  client: () => Promise<CallableClient>;
  toast: (message: string) => void;
}

const defaultDeps: CommentDeps = {
  client: entriesClient,
  toast: (message) => void showToast(message, { color: 'danger' }).catch(reportError),
};
let deps: CommentDeps = defaultDeps;

/** Tests only: calls and toasts go here until set back to null. */
export function useCommentDepsForTests(next: Partial<CommentDeps> | null): void {
  deps = next ? { ...defaultDeps, ...next } : defaultDeps;
}

let actionsModal: Component | null = null;

/** The actions sheet registers here, so this module does not import the component. */
export function setCommentActionsModal(component: Component): void {
  actionsModal = markRaw(component);
}

type ModalComponent = Parameters<typeof modalController.create>[0]['component'];

type Action =
  'ADD_COMMENT' | 'FETCH_COMMENTS' | 'GET_COMMENT' | 'UPDATE_COMMENT' | 'REMOVE_COMMENT' | 'MARK_COMMENT_AS_DELETED';

async function call<A extends Action, N>(
  action: A,
  payload: Record<string, unknown>,
  failure: string,
  neutral: N,
): Promise<ReplyOf<'dailyReactions', A> | N> {
  try {
    return await sendAction(await deps.client(), 'dailyReactions', action, payload);
  } catch (error) {
    deps.toast(failure);
    reportError(error);
    return neutral;
  }
}

async function succeeded(action: Action, payload: Record<string, unknown>, failure: string): Promise<boolean> {
  const done = await call(action, payload, failure, false as const);
  return done !== false;
}

export function useComments() {
  const user = useCurrentUser();

  return {
    commentDraft: (resourceId: string, parentId: string | null = null): PendingComment => ({
      resourceId,
      resourceType: 'widget',
      comment: null,
      ownerId: user.value?.uid ?? '',
      parentId,
    }),
    addComment: async (newComment: PendingComment): Promise<CommentRecord | null> => {
      const stored = await call('ADD_COMMENT', { newComment }, COMMENT_FAILURES.add, null);
      return stored && typeof stored === 'object' ? stored : null;
    },
    fetchComments: async (resourceId: string): Promise<CommentRecord[]> => {
      const list = await call('FETCH_COMMENTS', { resourceId }, COMMENT_FAILURES.fetch, []);
      return Array.isArray(list) ? list : [];
    },
    getComment: async (commentId: string): Promise<CommentRecord | null> => {
      const found = await call('GET_COMMENT', { commentId }, COMMENT_FAILURES.get, null);
      return found && typeof found === 'object' ? found : null;
    },
    updateComment: (commentId: string, comment: unknown) =>
      succeeded('UPDATE_COMMENT', { commentId, comment }, COMMENT_FAILURES.update),
    removeComment: (commentId: string) => succeeded('REMOVE_COMMENT', { commentId }, COMMENT_FAILURES.remove),
    markCommentAsDeleted: (commentId: string) =>
      succeeded('MARK_COMMENT_AS_DELETED', { commentId }, COMMENT_FAILURES.remove),
    openCommentActionsModal: async (properties: Record<string, unknown>) => {
      if (!actionsModal) throw new Error('The comment actions sheet is not registered');
      const desktop = typeof window !== 'undefined' && !isPhoneWidth();
      const modal = await modalController.create({
        component: actionsModal as ModalComponent,
        componentProps: properties,
        cssClass: 'modal-custom-height',
        breakpoints: [0, 1],
        initialBreakpoint: 1,
        animated: !desktop,
      });
      await modal.present();
      return modal;
    },
    parseTimestamp: (seconds: number) => relativeTime(seconds),
  };
}
