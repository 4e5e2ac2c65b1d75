// The assistant's proposal blocks: read inertly from the reply, and applied to the node they name.
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { noteExtensions } from '../../editor/extensions';
import { applyProposal, hasProposalBlock, parseProposals, withoutProposalBlocks } from '../../ai/proposals';
import { initialTab } from '../../ai/suggestion-tab';
import {
  channelsSystemPrompt,
  combinedSelection,
  parseChannelSuggestions,
  readPreviousSelection,
} from '../../ai/ai-channels';

const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((editor) => editor.destroy()));

function editorWith(blocks: object[]) {
  const editor = new Editor({
    element: document.createElement('div'),
    content: { type: 'doc', content: blocks },
    extensions: noteExtensions({ editable: true }),
  });
  editors.push(editor);
  return editor;
}
const paragraph = (nodeId: string, text: string) => ({
  type: 'paragraph',
  attrs: { nodeId },
  content: [{ type: 'text', text }],
});

describe('proposal blocks', () => {
  const reply =
    'Better:\n<note>\n <nodeId originalId="n1">First &amp; best</nodeId><NODEID originalid="n2"><img src=x onerror="window.hit=1">Second</NODEID><nodeId>no id</nodeId></note> tail <note><nodeId originalId="n9">later</nodeId></note>';

  it('lists the first block only, shows the text without any block, and runs nothing', () => {
    expect(hasProposalBlock(reply)).toBe(true);
    expect(hasProposalBlock('<note> open only')).toBe(false);
    expect(withoutProposalBlocks(reply)).toBe('Better:\n tail');
    expect(parseProposals(reply, new Set(['n2']))).toEqual([
      { id: 'n1', content: 'First & best', applied: false },
      { id: 'n2', content: 'Second', applied: true },
      { id: '', content: 'no id', applied: false },
    ]);
    expect((window as { hit?: number }).hit).toBeUndefined();
    expect(parseProposals('no blocks', new Set())).toEqual([]);
  });

  it('replaces the first node with the id, in one transaction, and nothing when none matches', () => {
    const editor = editorWith([
      paragraph('a', 'alpha'),
      { type: 'heading', attrs: { level: 2, nodeId: 'h' }, content: [{ type: 'text', text: 'Head' }] },
      {
        type: 'bulletList',
        content: [{ type: 'listItem', attrs: { nodeId: 'li' }, content: [paragraph('p-in', 'item')] }],
      },
    ]);
    let transactions = 0;
    editor.on('transaction', ({ transaction }) => {
      if (transaction.docChanged) transactions += 1;
    });
    expect(applyProposal(editor, 'h', 'New head')).toBe(true);
    expect(applyProposal(editor, 'li', 'New item')).toBe(true);
    expect(applyProposal(editor, 'missing', 'x')).toBe(false);
    expect(applyProposal(editor, '', 'x')).toBe(false);
    expect(transactions).toBe(2);
    const doc = editor.getJSON();
    expect(doc.content?.[0]).toMatchObject({ type: 'paragraph', content: [{ text: 'alpha' }] });
    expect(doc.content?.[1]).toMatchObject({ type: 'heading', attrs: { level: 2 }, content: [{ text: 'New head' }] });
    expect(doc.content?.[2]?.content?.[0]).toMatchObject({
      type: 'listItem',
      content: [{ type: 'paragraph', content: [{ text: 'New item' }] }],
    });
    editor.commands.undo();
    expect(editor.getText()).toContain('item');
  });

  it('opens the panel on the meetings tab when the note was opened to record', () => {
    expect(initialTab('voice')).toBe('meetings');
    expect(initialTab(undefined)).toBe('ai-assistant');
  });
});

describe('AI channel suggestions', () => {
  it('reads a fenced reply into channels, refuses an unusable one, and stores the union', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reply =
      '```json\n{"categories":[{"title":"Product","labels":[{"name":"Product Design","emoji":"🎨","period":7},{"name":"Q&A"}]}]}\n```';
    expect(parseChannelSuggestions(reply)).toEqual([
      expect.objectContaining({ id: 'productdesign', name: 'Product Design', category: 'Product', period: 7 }),
      expect.objectContaining({ id: 'qa', name: 'Q&A', category: 'Product' }),
    ]);
    expect(parseChannelSuggestions('{"categories":[{"title":"x"}]}')).toBeNull();
    expect(parseChannelSuggestions('not json')).toBeNull();
    expect(log).toHaveBeenCalledWith('Failed to parse AI response:', expect.anything());
    expect(combinedSelection(['general', 'standup'], ['standup', 'design'])).toEqual(['general', 'standup', 'design']);
    expect(readPreviousSelection('{bad')).toEqual([]);
    expect(readPreviousSelection('["a"]')).toEqual(['a']);
    expect(channelsSystemPrompt(['general', 'standup'])).toContain(
      '4. Generate channels that complement these existing channels: general, standup',
    );
    expect(channelsSystemPrompt([])).not.toMatch(/^3\./m);
    log.mockRestore();
  });
});
