// `aiSuggestion`: proposes how the text at the cursor could go on, drawn in grey after the cursor
// with " [Tab]"; Tab accepts it, the arrow keys and Enter dismiss it.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';

export interface AiSuggestionOptions {
  debounceTime: number;
  onRequestSuggestion: (text: string) => Promise<string>;
}

export interface AiSuggestionStorage {
  suggestion: string;
  isLoading: boolean;
  lastCompletion: number;
  lastContent: string;
  textSinceCompletion: string;
  lastCursorPosition: number;
}

export const AI_SUGGESTION_KEY = new PluginKey('aiSuggestion');
export const ACCEPT_LOCK_MS = 1500;
export const MIN_TEXT_LENGTH = 10;
const DISMISS_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Enter']);

const documentText = (state: EditorState) => state.doc.textContent;

// A redraw only recomputes the decorations; it is no edit and the update rules skip it.
function redraw(view: EditorView): void {
  if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(AI_SUGGESTION_KEY, 'redraw'));
}

function suggestionWidget(text: string): HTMLElement {
  const element = document.createElement('span');
  element.className = 'opacity-50 select-none whitespace-pre';
  element.dataset.testid = 'ai-suggestion';
  element.textContent = `${text} [Tab]`;
  return element;
}

export const AiSuggestion = Extension.create<AiSuggestionOptions, AiSuggestionStorage>({
  name: 'aiSuggestion',

  addOptions: () => ({ debounceTime: 1500, onRequestSuggestion: async () => '' }),

  addStorage: () => ({
    suggestion: '',
    isLoading: false,
    lastCompletion: 0,
    lastContent: '',
    textSinceCompletion: '',
    lastCursorPosition: 0,
  }),

  addProseMirrorPlugins() {
    const storage = this.storage;
    const options = this.options;
    let timer: ReturnType<typeof setTimeout> | undefined;

    async function request(view: EditorView, text: string, position: number) {
      // At most one request at a time, and never again for the text the last one covered.
      if (storage.isLoading || text === storage.lastContent) return;
      storage.isLoading = true;
      storage.suggestion = '';
      redraw(view);
      try {
        const reply = await options.onRequestSuggestion(text);
        if (!view.isDestroyed && view.state.selection.head === position) {
          storage.suggestion = reply;
          redraw(view);
        }
      } catch (error) {
        console.error('Error getting AI suggestion:', error);
        storage.suggestion = '';
      } finally {
        storage.isLoading = false;
        storage.lastContent = text;
      }
    }

    function update(view: EditorView) {
      const text = documentText(view.state);
      const position = view.state.selection.head;
      if (position !== storage.lastCursorPosition) {
        storage.suggestion = '';
        storage.lastCursorPosition = position;
        // The follow-up redraw is the update that finds the cursor at rest and may schedule a request.
        queueMicrotask(() => redraw(view));
        return;
      }
      if (text === storage.lastContent) return;
      clearTimeout(timer);
      timer = undefined;
      if (Date.now() - storage.lastCompletion < ACCEPT_LOCK_MS) return;
      if (text === storage.textSinceCompletion || text.trim().length <= MIN_TEXT_LENGTH) return;
      timer = setTimeout(() => {
        timer = undefined;
        request(view, text, position).catch((error: unknown) => console.error('Error getting AI suggestion:', error));
      }, options.debounceTime);
    }

    return [
      new Plugin({
        key: AI_SUGGESTION_KEY,
        props: {
          handleKeyDown(view, event) {
            if (DISMISS_KEYS.has(event.key)) {
              storage.suggestion = '';
              redraw(view);
              return false;
            }
            if (event.key !== 'Tab' || storage.suggestion === '') return false;
            event.preventDefault();
            const text = storage.suggestion;
            const { from, to } = view.state.selection;
            view.dispatch(view.state.tr.insertText(text, from, to));
            storage.suggestion = '';
            storage.lastCompletion = Date.now();
            storage.textSinceCompletion = documentText(view.state);
            redraw(view);
            return true;
          },
          decorations(state) {
            if (storage.suggestion === '') return DecorationSet.empty;
            const widget = Decoration.widget(state.selection.head, suggestionWidget(storage.suggestion), {
              side: 1,
              key: 'ai-suggestion',
            });
            return DecorationSet.create(state.doc, [widget]);
          },
        },
        view: () => ({
          update: (view) => update(view),
          destroy: () => clearTimeout(timer),
        }),
      }),
    ];
  },
});

/** The proposal as the note editor shows it: one leading quote or blank off, then a stray closing quote. */
export function cleanSuggestion(completion: string): string {
  let text = completion;
  if (text.startsWith('"') || text.startsWith(' ')) text = text.slice(1);
  const quoted = text.indexOf(' "');
  if (quoted >= 0) return text.slice(0, quoted) + text.slice(quoted + 2);
  return text.endsWith('"') ? text.slice(0, -1) : text;
}

declare module '@tiptap/core' {
  interface Storage {
    aiSuggestion: AiSuggestionStorage;
  }
}
