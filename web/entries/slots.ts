// The entries' components that other screens show through the core's slots.
import { defineAsyncComponent } from 'vue';
import { fillSlot } from '../core/ui/slots';

export function offerEntrySlots(): void {
  fillSlot(
    'noteEditor',
    defineAsyncComponent(() => import('../editor/NoteEditor.vue')),
  );
  fillSlot(
    'entryEditor',
    defineAsyncComponent(() => import('./components/EntryCreateContent.vue')),
  );
  fillSlot(
    'replyMarkdown',
    defineAsyncComponent(() => import('../editor/ReplyMarkdown.vue')),
  );
}
