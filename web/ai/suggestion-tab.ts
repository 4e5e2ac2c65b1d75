// The side panel's selected tab: page-wide, chosen once from the address when first asked for.
import { useRoute } from 'vue-router';
import { hasInjectionContext } from 'vue';
import { useSharedState } from '../core/store/shared';
import type { AiSuggestionTab } from './quick-actions';

export function initialTab(action: unknown): AiSuggestionTab {
  return action === 'voice' ? 'meetings' : 'ai-assistant';
}

export function useAiSuggestionActiveTab() {
  const route = hasInjectionContext() ? useRoute() : undefined;
  return useSharedState<AiSuggestionTab>('aiSuggestionActiveTab', () => initialTab(route?.query.action));
}
