// The start-up has every subsystem offer the components and functions that others show or call
// without importing them: the core's slots (`core/ui/slots.ts`), the note editor's extension point
// (`core/ui/editor-extensions.ts`), the AI query (`core/ai-query.ts`) and the invitation of the
// user pickers (`core/ui/invite.ts`).
import { offerAiEditorExtensions } from '../../ai/editor/offer';
import { offerAiSlots } from '../../ai/slots';
import { offerOrganizationHooks } from '../../organization/offer';
import { offerEntrySlots } from '../../entries/slots';
import { offerMicrosoftSlots } from '../../integrations/microsoft/slots';
import { offerRecorderSlots } from '../../recorder/slots';
import { offerTaskSlots } from '../../tasks/slots';
import { offerIntegrationHooks } from '../../integrations/slots';

export function offerSubsystemSlots(): void {
  offerTaskSlots();
  offerRecorderSlots();
  offerEntrySlots();
  offerOrganizationHooks();
  offerAiSlots();
  offerAiEditorExtensions();
  offerMicrosoftSlots();
  offerIntegrationHooks();
}
