// The AI folder's components and functions that other screens use through the core, and its tool set.
import { defineAsyncComponent } from 'vue';
import { offerAIQuery } from '../core/ai-query';
import { fillSlot } from '../core/ui/slots';
import { registerClientToolSet } from './client-tools';
import { asyncAIQuery } from './useAIStream';

export function offerAiSlots(): void {
  fillSlot(
    'aiPanel',
    defineAsyncComponent(() => import('./components/EntryCreateAISuggestion.vue')),
  );
  fillSlot(
    'aiSearchBar',
    defineAsyncComponent(() => import('./components/AISearchBar.vue')),
  );
  offerAIQuery(asyncAIQuery);
  registerClientToolSet(async () => (await import('./tools/useAITools')).clientToolSet());
}
