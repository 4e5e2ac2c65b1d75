// The AI folder's components and functions that other screens use through the core.
import { defineAsyncComponent } from 'vue';
import { offerAIQuery } from '../shell/ai-query';
import { fillSlot } from '../shell/ui/slots';
import { asyncAIQuery } from './useAIStream';

export function offerAiSlots(): void {
  fillSlot(
    'aiPanel',
    defineAsyncComponent(() => import('./components/EntryCreateAISuggestion.vue')),
  );
  offerAIQuery(asyncAIQuery);
}
