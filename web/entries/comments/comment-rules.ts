// Pure rules of the comment threads: which actions a comment offers, how a deletion is done, how the
// flat list becomes threads, and the plain text of a comment's document.

import type { JSONContent } from '@tiptap/core';

export type CommentAction = 'reply' | 'edit' | 'copy' | 'openEmojiPicker' | 'delete';

/** The desktop popover's order. */
export const COMMENT_ACTIONS: readonly CommentAction[] = ['reply', 'edit', 'copy', 'openEmojiPicker', 'delete'];

/** Threads are at most three levels deep (0, 1, 2). */
export const MAX_COMMENT_LEVEL = 2;

import type { CommentRecord } from '../../core/gateway/replies';

// A comment is read with the service's replies.
export type { CommentRecord };

/** What the comment editor shows of a comment: its document, or its text. */
export function commentDocument(comment: Pick<CommentRecord, 'comment'>): JSONContent | string | undefined {
  const value = comment.comment;
  if (typeof value === 'string') return value;
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as JSONContent) : undefined;
}

export interface PendingComment {
  resourceId: string;
  resourceType: 'widget';
  comment: unknown;
  ownerId: string;
  parentId: string | null;
}

export function forbiddenActions(
  comment: Pick<CommentRecord, 'ownerId'>,
  uid: string | null,
  level: number,
): CommentAction[] {
  const forbidden: CommentAction[] = [];
  if (level >= MAX_COMMENT_LEVEL) forbidden.push('reply');
  if (comment.ownerId !== uid) forbidden.push('edit', 'delete');
  return forbidden;
}

export function allowedActions(forbidden: readonly CommentAction[]): CommentAction[] {
  return COMMENT_ACTIONS.filter((action) => !forbidden.includes(action));
}

/** An answer, or a comment with answers, is marked as deleted and stays; any other is removed. */
export function deletionOf(
  comment: Pick<CommentRecord, 'id' | 'parentId'>,
  comments: readonly CommentRecord[],
): 'mark' | 'remove' {
  if (comment.parentId) return 'mark';
  return comments.some((other) => other.parentId === comment.id) ? 'mark' : 'remove';
}

/** The top-level comments and the answers of each comment, both in list order. */
export function threadComments(comments: readonly CommentRecord[]): {
  topLevel: CommentRecord[];
  children: Record<string, CommentRecord[]>;
} {
  const topLevel: CommentRecord[] = [];
  const children: Record<string, CommentRecord[]> = {};
  for (const comment of comments) {
    if (comment.parentId) (children[comment.parentId] ??= []).push(comment);
    else topLevel.push(comment);
  }
  return { topLevel, children };
}

interface TextNode {
  type?: string;
  text?: string;
  content?: TextNode[];
}

const BLOCKS = new Set(['paragraph', 'heading', 'listItem', 'blockquote']);

/** The plain text of a document (blocks on their own lines), or the text itself. */
export function plainText(document: unknown): string {
  if (typeof document === 'string') return document;
  const lines: string[] = [];
  let line = '';
  const walk = (node: TextNode | undefined) => {
    if (!node || typeof node !== 'object') return;
    if (node.type === 'text' && typeof node.text === 'string') line += node.text;
    else if (node.type === 'hardBreak') line += '\n';
    for (const child of Array.isArray(node.content) ? node.content : []) walk(child);
    if (node.type && BLOCKS.has(node.type) && line !== '') {
      lines.push(line);
      line = '';
    }
  };
  walk(document as TextNode);
  if (line !== '') lines.push(line);
  return lines.join('\n');
}
