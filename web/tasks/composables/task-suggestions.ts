// Up to three task suggestions from the AI service for a text: asked for when the text is first
// there and 500 ms after it last changed.
import { onMounted, onScopeDispose, ref, watch, type Ref } from 'vue';
import { reportError } from '../../core/report-error';
import { debounce } from '../../core/ui/debounce';
import {
  SUGGESTION_QUERY_TYPE,
  SUGGESTION_RESPONSE_FORMAT,
  readSuggestionAnswer,
  suggestedTask,
  suggestionMessages,
  type ChatMessage,
} from '../model/suggestions';
import type { TaskRecord } from '../model/task';

export const SUGGESTION_DEBOUNCE_MS = 500;

/** The AI request layer's non-streaming query. */
export type AskAI = (
  query: string,
  context: ChatMessage[],
  tools: unknown[],
  queryType: string,
  responseFormat: Record<string, unknown>,
) => Promise<string>;

export interface SuggestionSources {
  content: Ref<string | null | undefined>;
  entryTitle: () => string | null | undefined;
  addToContext: () => readonly ChatMessage[];
  uid: () => string | null | undefined;
  organizationId: () => string | undefined;
  ask: AskAI;
}

export function useTaskSuggestions(sources: SuggestionSources) {
  const suggestions = ref<TaskRecord[]>([]);
  // Only the newest request's answer is shown: an older one that answers late would otherwise
  // replace the suggestions for the newer text.
  let newest = 0;

  async function request(): Promise<void> {
    const content = sources.content.value;
    if (!content) return;
    const number = ++newest;
    let answer: string;
    try {
      answer = await sources.ask(
        '',
        suggestionMessages(sources.entryTitle(), content, sources.addToContext()),
        [],
        SUGGESTION_QUERY_TYPE,
        { ...SUGGESTION_RESPONSE_FORMAT },
      );
    } catch (error) {
      reportError(error);
      if (number === newest) suggestions.value = [];
      return;
    }
    if (number !== newest) return;
    const outcome = readSuggestionAnswer(answer);
    if (outcome.kind === 'keep') return;
    suggestions.value = outcome.suggestions.map((suggestion) =>
      suggestedTask(suggestion, sources.uid(), sources.organizationId()),
    );
  }

  const later = debounce(() => request().catch(reportError), SUGGESTION_DEBOUNCE_MS);
  onMounted(() => {
    if (sources.content.value) request().catch(reportError);
  });
  watch(sources.content, () => later());
  onScopeDispose(() => later.cancel());

  return { suggestions, request };
}
