// The editor suggestion plugin's rules against a real editor view, with fake timers.
import { Editor } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { noteExtensions } from '../../editor/extensions';
import { AiSuggestion, cleanSuggestion } from '../../ai/editor/ai-suggestion';

const editors: Editor[] = [];
let requests: string[];
let reply: (text: string) => Promise<string>;

// jsdom lays nothing out; scrolling the selection into view needs these to exist.
const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
const emptyRect = () => ({ top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => ({}) });
for (const prototype of [Range.prototype, Element.prototype] as Array<Range | Element>) {
  Object.assign(prototype, { getClientRects: noRects, getBoundingClientRect: emptyRect });
}

beforeEach(() => {
  vi.useFakeTimers();
  requests = [];
  reply = async () => 'and then we ship it';
});
afterEach(() => {
  editors.splice(0).forEach((editor) => editor.destroy());
  vi.useRealTimers();
  document.body.innerHTML = '';
});

function editorWith(text: string) {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const editor = new Editor({
    element,
    content: { type: 'doc', content: [{ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] }] },
    extensions: [
      ...noteExtensions({ editable: true }),
      AiSuggestion.configure({
        debounceTime: 500,
        onRequestSuggestion: (value: string) => {
          requests.push(value);
          return reply(value);
        },
      }),
    ],
  });
  editors.push(editor);
  return editor;
}

// Typing as the browser does: the text grows and the cursor moves with it.
async function type(editor: Editor, text: string) {
  editor.commands.focus('end');
  editor.commands.insertContent(text);
  await vi.advanceTimersByTimeAsync(0);
}

const shown = (editor: Editor) => editor.view.dom.querySelector('[data-testid="ai-suggestion"]')?.textContent ?? null;
const storage = (editor: Editor) => editor.storage.aiSuggestion;

function key(editor: Editor, name: string) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  editor.view.dom.dispatchEvent(event);
  return event;
}

describe('editor suggestions', () => {
  it('asks 500 ms after typing stops and draws the proposal after the cursor with " [Tab]"', async () => {
    const editor = editorWith('');
    await type(editor, 'We plan the');
    await vi.advanceTimersByTimeAsync(499);
    expect(requests).toEqual([]);
    // Focus handling may add an update of its own, which restarts the wait once.
    await vi.advanceTimersByTimeAsync(600);
    expect(requests).toEqual(['We plan the']);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown(editor)).toBe('and then we ship it [Tab]');
    expect(editor.view.dom.querySelector('[data-testid="ai-suggestion"]')?.classList).toEqual(
      expect.objectContaining({ value: expect.stringContaining('opacity-50 select-none whitespace-pre') }),
    );
    // The same text is never asked for again.
    await vi.advanceTimersByTimeAsync(5000);
    expect(requests).toHaveLength(1);
  });

  it('never asks for a trimmed text of 10 characters, and can for 11', async () => {
    const editor = editorWith('');
    await type(editor, '  abcdefghij  ');
    await vi.advanceTimersByTimeAsync(2000);
    expect(requests).toEqual([]);
    await type(editor, 'k');
    await vi.advanceTimersByTimeAsync(1100);
    expect(requests).toEqual(['  abcdefghij  k']);
  });

  it('drops a reply that arrives after the cursor moved, and an arrow key clears a shown proposal', async () => {
    let resolve: (value: string) => void = () => {};
    reply = () => new Promise((done) => (resolve = done));
    const editor = editorWith('');
    await type(editor, 'Hello there world');
    await vi.advanceTimersByTimeAsync(1100);
    expect(requests).toHaveLength(1);
    editor.commands.setTextSelection(3);
    resolve('late');
    await vi.advanceTimersByTimeAsync(0);
    expect(shown(editor)).toBeNull();

    reply = async () => 'soon';
    editor.commands.focus('end');
    await type(editor, '!');
    await vi.advanceTimersByTimeAsync(1100);
    expect(shown(editor)).toBe('soon [Tab]');
    const at = editor.state.selection.head;
    const event = key(editor, 'ArrowLeft');
    expect(event.defaultPrevented).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(storage(editor).suggestion).toBe('');
    expect(shown(editor)).toBeNull();
    expect(editor.state.selection.head).toBeLessThanOrEqual(at);
  });

  it('Tab inserts only the proposal, and no request follows for 1500 ms or while the text is unchanged', async () => {
    const editor = editorWith('');
    await type(editor, 'We plan the launch');
    await vi.advanceTimersByTimeAsync(1100);
    expect(shown(editor)).not.toBeNull();
    const event = key(editor, 'Tab');
    expect(event.defaultPrevented).toBe(true);
    expect(editor.getText()).toBe('We plan the launchand then we ship it');
    await vi.advanceTimersByTimeAsync(0);
    expect(shown(editor)).toBeNull();
    expect(storage(editor).textSinceCompletion).toBe('We plan the launchand then we ship it');
    // Tab without a proposal is not handled here.
    expect(key(editor, 'Tab').defaultPrevented).toBe(false);
    // Typing within 1500 ms of the acceptance asks nothing, however long the pause after it.
    await vi.advanceTimersByTimeAsync(1000);
    await type(editor, ' now');
    await vi.advanceTimersByTimeAsync(3000);
    expect(requests).toHaveLength(1);
    // Past the lock, the next change asks again.
    await type(editor, '!');
    await vi.advanceTimersByTimeAsync(1100);
    expect(requests.at(-1)).toBe('We plan the launchand then we ship it now!');
  });

  it('logs a failed request and shows nothing', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    reply = async () => {
      throw new Error('down');
    };
    const editor = editorWith('');
    await type(editor, 'Something long enough');
    await vi.advanceTimersByTimeAsync(1100);
    expect(log).toHaveBeenCalledWith('Error getting AI suggestion:', expect.any(Error));
    expect(shown(editor)).toBeNull();
    expect(storage(editor).isLoading).toBe(false);
    log.mockRestore();
  });
});

describe('reply clean-up', () => {
  it.each([
    [' "phrase"', '"phrase'],
    ['"quoted"', 'quoted'],
    ['and more', 'and more'],
    ['  two blanks', ' two blanks'],
    ['say "hi" now', 'sayhi" now'],
  ])('%j becomes %j', (raw, cleaned) => expect(cleanSuggestion(raw)).toBe(cleaned));
});
