// Hands the sheets to the composables that open them, once.
import { setCommentActionsModal } from './useComments';
import { registerReactionModals } from '../reactions/register';
import CommentActionsModal from './CommentActionsModal.vue';

let done = false;

export function registerCommentModals(): void {
  if (done) return;
  done = true;
  setCommentActionsModal(CommentActionsModal);
  registerReactionModals();
}
