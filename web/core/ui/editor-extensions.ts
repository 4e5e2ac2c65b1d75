// The note editor's extension point: the editor lives in the entries, its writing suggestions in
// the AI folder, and neither imports the other. The AI folder offers its extensions here.
import type { Editor, Extensions } from '@tiptap/core';

export interface NoteSuggestionContext {
  /** The channel the note is written in, which the suggestions take as context. */
  channel: () => Record<string, unknown> | null;
  editor: () => Editor | null | undefined;
}

type SuggestionExtensions = (context: NoteSuggestionContext) => Extensions;

let suggestions: SuggestionExtensions | null = null;

export function offerNoteSuggestions(extensions: SuggestionExtensions | null): void {
  suggestions = extensions;
}

/** The suggestion extensions for a note the user writes in; none while nothing offered them. */
export function noteSuggestionExtensions(context: NoteSuggestionContext): Extensions {
  return suggestions?.(context) ?? [];
}
