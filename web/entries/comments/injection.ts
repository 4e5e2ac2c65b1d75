// What a comments sheet hands down to its comments.
import type { ComputedRef, InjectionKey } from 'vue';
import type { CommentRecord } from './comment-rules';

export interface CommentActions {
  replyToComment: (comment: CommentRecord) => void;
  deleteComment: (comment: CommentRecord) => Promise<void>;
  updateComment: (comment: CommentRecord) => Promise<boolean>;
}

export const COMMENT_ACTIONS_KEY = 'commentActions' as unknown as InjectionKey<CommentActions>;
export const CHILD_COMMENTS_KEY = 'parsedChildComments' as unknown as InjectionKey<
  ComputedRef<Record<string, CommentRecord[]>>
>;
