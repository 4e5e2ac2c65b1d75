// The assistant's per-paragraph proposals: `<note>` blocks in its replies, each `nodeId` element one
// replacement for the editor node with that id, applied in one transaction.
import type { Editor } from '@tiptap/core';

export interface Proposal {
  id: string;
  content: string;
  applied: boolean;
}

const BLOCK = /<note>([\s\S]*?)<\/note>/g;

export function hasProposalBlock(content: string): boolean {
  return content.includes('<note>') && content.includes('</note>');
}

/** The message text shown in the chat: every proposal block removed, trimmed. */
export function withoutProposalBlocks(content: string): string {
  return content.replace(BLOCK, '').trim();
}

/**
 * The proposals of the first block. It is model output, so it is parsed into an inert document
 * (nothing in it runs or loads) and only element names, one attribute and text are read.
 */
export function parseProposals(content: string, applied: ReadonlySet<string>): Proposal[] {
  const first = /<note>([\s\S]*?)<\/note>/.exec(content);
  if (!first) return [];
  const parsed = new DOMParser().parseFromString(first[1]!.trim(), 'text/html');
  // HTML parsing lower-cases names; the selectors and attribute look-ups are case-insensitive too.
  return Array.from(parsed.querySelectorAll('nodeid')).map((element) => {
    const id = element.getAttribute('originalid') ?? '';
    return { id, content: element.textContent ?? '', applied: applied.has(id) };
  });
}

/**
 * Replaces the whole first node whose `nodeId` is `id` by `text` as plain text, in one transaction.
 * Returns whether a node matched.
 */
export function applyProposal(editor: Editor, id: string, text: string): boolean {
  const { state } = editor;
  let range: { from: number; to: number } | null = null;
  state.doc.descendants((node, pos) => {
    if (range) return false;
    if (id !== '' && node.attrs?.nodeId === id) {
      range = { from: pos, to: pos + node.nodeSize };
      return false;
    }
    return true;
  });
  if (!range) return false;
  const { from, to } = range;
  const node = state.doc.nodeAt(from)!;
  const paragraph = state.schema.nodes.paragraph!;
  // A text block keeps its type; a list or list item becomes one paragraph holding the text.
  const content = text === '' ? null : state.schema.text(text);
  const replacement = node.isTextblock
    ? node.type.create(node.attrs, content)
    : node.type.name === 'listItem'
      ? node.type.create(node.attrs, paragraph.create(null, content))
      : paragraph.create(null, content);
  editor.view.dispatch(state.tr.replaceWith(from, to, replacement));
  return true;
}
