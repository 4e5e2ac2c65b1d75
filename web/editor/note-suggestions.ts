// What the note editor hands the writing suggestions of the one who shows it (the entry editor
// passes the AI folder's), so the editor knows nothing of where they come from.
import type { Editor, Extensions } from '@tiptap/core';

export interface NoteSuggestionContext {
  /** The channel the note is written in, which the suggestions take as context. */
  channel: () => Record<string, unknown> | null;
  editor: () => Editor | null | undefined;
}

export type NoteSuggestions = (context: NoteSuggestionContext) => Extensions;
