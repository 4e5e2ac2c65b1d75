// `useAISuggestion`: asks the suggestion endpoint how the document could go on, with the editing
// context (channel, text, cursor) in the shared state `suggestionContext`.
import type { Editor } from '@tiptap/core';
import { ref } from 'vue';
import { aiSignature } from '../core/gateway/ai';
import { useSharedState } from '../core/store/shared';
import { requestDataStream } from '../core/gateway/text-stream';
import { cleanSuggestion } from './editor/ai-suggestion';

export const SUGGESTION_PATH = '/ostrelle/suggestion';

export interface SuggestionContext {
  label: { id?: string; name?: string; type?: string };
  content: { title: string; text: string; cursorPosition: number; currentLine: string };
}

interface Channel {
  id?: unknown;
  name?: unknown;
  type?: unknown;
}

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

/** The context of one request, from the channel and the editor's text and cursor. */
export function buildSuggestionContext(channel: Channel | null | undefined, editor: Editor): SuggestionContext {
  const plain = editor.getText({ blockSeparator: '\n\n' });
  const { $head } = editor.state.selection;
  const block = $head.parent;
  const start = $head.start();
  const label: SuggestionContext['label'] = {};
  if (text(channel?.id) !== undefined) label.id = text(channel?.id);
  if (text(channel?.name) !== undefined) label.name = text(channel?.name);
  if (text(channel?.type) !== undefined) label.type = text(channel?.type);
  return {
    label,
    content: {
      title: plain.split('\n')[0] ?? '',
      text: plain,
      cursorPosition: $head.pos,
      currentLine: editor.state.doc.textBetween(start, start + block.content.size, '\n'),
    },
  };
}

export function useSuggestionContext() {
  return useSharedState<SuggestionContext | undefined>('suggestionContext', () => undefined);
}

export function useAISuggestion() {
  const context = useSuggestionContext();
  const completion = ref('');
  const isLoading = ref(false);
  const error = ref<unknown>(null);

  async function complete(prompt: string, body: { options?: Record<string, unknown> } = {}): Promise<string> {
    completion.value = '';
    error.value = null;
    isLoading.value = true;
    try {
      const answer = await requestDataStream(
        SUGGESTION_PATH,
        { prompt, ...body },
        { onText: (piece) => (completion.value += piece) },
      );
      completion.value = answer;
      return answer;
    } catch (failure) {
      error.value = failure;
      throw failure;
    } finally {
      isLoading.value = false;
    }
  }

  const suggestionComplete = (prompt: string) =>
    complete(prompt, { options: { retry: 0, signature: aiSignature(), context: context.value } });

  function updateContext(channel: Channel | null, editor: Editor) {
    context.value = buildSuggestionContext(channel, editor);
  }

  return { complete, suggestionComplete, completion, isLoading, error, updateContext };
}

/** The note editor's request function: the cleaned proposal, or the empty text on any failure. */
export function noteSuggestionRequester(channel: () => Channel | null, editor: () => Editor | null | undefined) {
  const suggestion = useAISuggestion();
  return async (documentText: string): Promise<string> => {
    try {
      const instance = editor();
      if (instance) suggestion.updateContext(channel(), instance);
      await suggestion.suggestionComplete(documentText);
      return cleanSuggestion(suggestion.completion.value);
    } catch (failure) {
      console.error(failure);
      return '';
    }
  };
}
