// Hands the picker and the users list to the reactions composable, once.
import { setReactionModals } from './useReactions';
import EmojiPickerModal from './EmojiPickerModal.vue';
import EmojiUsersReactionModal from './EmojiUsersReactionModal.vue';

let done = false;

export function registerReactionModals(): void {
  if (done) return;
  done = true;
  setReactionModals(EmojiPickerModal, EmojiUsersReactionModal);
}
