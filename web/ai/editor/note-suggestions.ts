// The note editor's writing suggestions, which the entry editor passes to it.
import type { NoteSuggestionContext } from '../../editor/note-suggestions';
import { noteSuggestionRequester } from '../useAISuggestion';
import { AiSuggestion } from './ai-suggestion';

export function aiNoteSuggestions({ channel, editor }: NoteSuggestionContext) {
  return [AiSuggestion.configure({ debounceTime: 500, onRequestSuggestion: noteSuggestionRequester(channel, editor) })];
}
