// The start-up provides the core's features (`core/features.ts`): the few pieces a lower floor
// takes from a higher one.
import { defineAsyncComponent } from 'vue';
import { provideFeatures } from '../../core/features';
import { asyncAIQuery } from '../../ai/useAIStream';
import { jiraMirrorOf } from '../../integrations/jira/jira-functions';
import { useInvitations } from '../../organization/useInvitations';

export function provideSubsystemFeatures(): void {
  provideFeatures({
    entryEditor: defineAsyncComponent(() => import('../../entries/components/EntryCreateContent.vue')),
    aiQuery: asyncAIQuery,
    openInvitation: () => useInvitations().openInvitationModal(),
    jiraMirror: jiraMirrorOf,
  });
}
