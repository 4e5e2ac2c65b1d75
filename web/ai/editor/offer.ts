// Offers the note editor its writing suggestions through the core's extension point.
import { offerNoteSuggestions } from '../../core/ui/editor-extensions';
import { noteSuggestionRequester } from '../useAISuggestion';
import { AiSuggestion } from './ai-suggestion';

export function offerAiEditorExtensions(): void {
  offerNoteSuggestions(({ channel, editor }) => [
    AiSuggestion.configure({ debounceTime: 500, onRequestSuggestion: noteSuggestionRequester(channel, editor) }),
  ]);
}
