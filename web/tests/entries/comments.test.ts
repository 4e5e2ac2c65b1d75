import { describe, expect, it } from 'vitest';
import {
  allowedActions,
  deletionOf,
  forbiddenActions,
  plainText,
  threadComments,
  type CommentRecord,
} from '../../entries/comments/comment-rules';

const comment = (id: string, parentId: string | null = null, ownerId = 'me'): CommentRecord => ({
  id,
  parentId,
  ownerId,
  resourceId: 'w1',
  resourceType: 'widget',
  comment: null,
});

describe('comment delete rule', () => {
  const list = [
    comment('answer', 'top'),
    comment('top'),
    comment('alone'),
    comment('answered-answer', 'top'),
    comment('deep', 'answered-answer'),
  ];
  it.each([
    ['a top-level comment without answers is removed', 'alone', 'remove'],
    ['a top-level comment with answers is marked', 'top', 'mark'],
    ['an answer without answers is marked', 'answer', 'mark'],
    ['an answer with answers is marked', 'answered-answer', 'mark'],
  ])('%s', (_name, id, expected) => {
    expect(
      deletionOf(
        list.find((entry) => entry.id === id)!,
        list,
      ),
    ).toBe(expected);
  });
});

describe('comment actions', () => {
  it.each([
    ['own comment at level 0', 'me', 0, ['reply', 'edit', 'copy', 'openEmojiPicker', 'delete']],
    ['own comment at level 1', 'me', 1, ['reply', 'edit', 'copy', 'openEmojiPicker', 'delete']],
    ['own comment at level 2: no reply', 'me', 2, ['edit', 'copy', 'openEmojiPicker', 'delete']],
    ["another member's comment: no edit, no delete", 'other', 0, ['reply', 'copy', 'openEmojiPicker']],
    ["another member's comment at level 2", 'other', 2, ['copy', 'openEmojiPicker']],
  ])('%s', (_name, ownerId, level, allowed) => {
    expect(allowedActions(forbiddenActions({ ownerId }, 'me', level))).toEqual(allowed);
  });
});

describe('threads and text', () => {
  it('groups answers under their parent in list order', () => {
    const list = [comment('r2', 'a'), comment('b'), comment('r1', 'a'), comment('a')];
    const { topLevel, children } = threadComments(list);
    expect(topLevel.map((entry) => entry.id)).toEqual(['b', 'a']);
    expect(children.a!.map((entry) => entry.id)).toEqual(['r2', 'r1']);
  });

  it('reads the plain text of a document, one line per block', () => {
    const doc = {
      type: 'doc',
      content: [
        {
          type: 'paragraph',
          content: [{ type: 'text', text: 'one' }, { type: 'hardBreak' }, { type: 'text', text: 'two' }],
        },
        { type: 'paragraph', content: [{ type: 'text', text: 'three' }] },
      ],
    };
    expect(plainText(doc)).toBe('one\ntwo\nthree');
    expect(plainText('text')).toBe('text');
  });
});
