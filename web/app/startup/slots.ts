// The start-up has every subsystem offer the components and functions that others show or call
// without importing them: the core's slots (`shell/ui/slots.ts`), the note editor's extension point
// (`shell/ui/editor-extensions.ts`), the AI query (`shell/ai-query.ts`) and the invitation of the
// user pickers (`shell/ui/invite.ts`), and the entry screens' own slots for the task screens: the
// task row on an entry card and the user picker of the notes filters.
import { defineAsyncComponent } from 'vue';
import { offerAiEditorExtensions } from '../../ai/editor/offer';
import { offerAiSlots } from '../../ai/slots';
import { setEntryTaskRow } from '../../entries/components/entry-task-row';
import { setPeoplePicker } from '../../entries/components/people-picker';
import { offerOrganizationHooks } from '../../entries/organizations/offer';
import { offerEntrySlots } from '../../entries/slots';
import { offerRecorderSlots } from '../../recorder/slots';
import { offerTaskSlots } from '../../tasks/slots';

export function offerSubsystemSlots(): void {
  setEntryTaskRow(defineAsyncComponent(() => import('../../tasks/components/EntryTaskRow.vue')));
  setPeoplePicker(defineAsyncComponent(() => import('../../tasks/components/UserAssignModal.vue')));
  offerTaskSlots();
  offerRecorderSlots();
  offerEntrySlots();
  offerOrganizationHooks();
  offerAiSlots();
  offerAiEditorExtensions();
}
