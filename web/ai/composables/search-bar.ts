// The search bar's run: debounced, each run aborting the one before, and only the latest run may
// write the rows and the answer.
import type { Ref } from 'vue';
import { debounce } from '../../core/ui/debounce';
import { rowsOf, type SearchResultRow } from '../model/search-rows';
import type { ConversationReply } from './useSearch';

export const SEARCH_BAR_DEBOUNCE_MS = 300;

export interface SearchBarStates {
  searchQuery: Ref<string>;
  searchResults: Ref<SearchResultRow[]>;
  conversationResult: Ref<ConversationReply['conversation'] | null>;
}

export function createSearchBarRunner(
  states: SearchBarStates,
  performRAGSearch: (query: string, signal: AbortSignal) => Promise<ConversationReply>,
) {
  let controller: AbortController | null = null;

  async function runSearch(): Promise<void> {
    controller?.abort();
    const own = new AbortController();
    controller = own;
    const query = states.searchQuery.value.trim();
    if (!query) {
      states.searchResults.value = [];
      return;
    }
    try {
      const reply = await performRAGSearch(query, own.signal);
      if (own.signal.aborted) return;
      states.searchResults.value = rowsOf(reply);
      if (reply.conversation) states.conversationResult.value = reply.conversation;
    } catch (error) {
      if (own.signal.aborted) return;
      console.error('Search error:', error);
      states.searchResults.value = [];
    }
  }

  const search = debounce(() => {
    runSearch().catch((error) => console.error('Search error:', error));
  }, SEARCH_BAR_DEBOUNCE_MS);

  return {
    search,
    clearSearch() {
      search.cancel();
      controller?.abort();
      controller = null;
      states.searchQuery.value = '';
      states.searchResults.value = [];
      states.conversationResult.value = null;
    },
    dispose() {
      search.cancel();
      controller?.abort();
    },
  };
}
