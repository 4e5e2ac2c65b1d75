// The start-up provides the core's features (`core/features.ts`): the few pieces a lower floor
// takes from a higher one.
import { defineAsyncComponent } from 'vue';
import { provideFeatures, type EntryEditorProps } from '../../core/features';
import type EntryCreateContent from '../../entries/components/EntryCreateContent.vue';
import { asyncAIQuery } from '../../ai/useAIStream';
import { jiraMirrorOf } from '../../integrations/jira/jira-functions';
import { useInvitations } from '../../organization/useInvitations';

// The entry editor takes what the task modal hands it; the type check fails where they part.
type EntryCreateContentProps = InstanceType<typeof EntryCreateContent>['$props'];
export const ENTRY_EDITOR_FITS: EntryEditorProps extends EntryCreateContentProps ? true : false = true;

export function provideSubsystemFeatures(): void {
  provideFeatures({
    entryEditor: defineAsyncComponent(() => import('../../entries/components/EntryCreateContent.vue')),
    aiQuery: asyncAIQuery,
    openInvitation: () => useInvitations().openInvitationModal(),
    jiraMirror: jiraMirrorOf,
  });
}
