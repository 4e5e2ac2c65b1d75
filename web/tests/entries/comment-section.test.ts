import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import CommentEditor from '../../editor/CommentEditor.vue';
import CommentSection from '../../entries/comments/CommentSection.vue';
import { COMMENT_FAILURES, useCommentDepsForTests } from '../../entries/comments/useComments';
import { cancelReactionBatchForTests, useReactionDepsForTests } from '../../entries/reactions/useReactions';
import { useCurrentUser } from '../../core/gateway/auth-state';

const doc = (text: string) => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
const stored = (id: string, parentId: string | null, text = id) => ({
  id,
  parentId,
  ownerId: 'me',
  resourceId: 'w1',
  resourceType: 'widget',
  comment: doc(text),
  createdAt: { _seconds: Math.floor(Date.now() / 1000) },
  isDeleted: false,
});

afterEach(() => {
  cancelReactionBatchForTests();
  useCommentDepsForTests(null);
  useReactionDepsForTests(null);
  document.body.innerHTML = '';
});

describe('comment editor keys', () => {
  it('sends a non-blank comment on Enter with its document, then empties; Shift-Enter breaks the line', async () => {
    const view = mount(CommentEditor, { props: { editable: true }, attachTo: document.body });
    await flushPromises();
    const editor = (view.vm as unknown as { editor: { value?: never } }).editor as unknown as {
      commands: { keyboardShortcut: (key: string) => boolean; insertContent: (text: string) => boolean };
      getJSON: () => unknown;
      getText: () => string;
    };
    editor.commands.keyboardShortcut('Enter');
    expect(view.emitted('saveComment')).toBeUndefined();

    editor.commands.insertContent('one');
    editor.commands.keyboardShortcut('Shift-Enter');
    editor.commands.insertContent('two');
    expect(JSON.stringify(editor.getJSON())).toContain('hardBreak');
    expect(view.emitted('saveComment')).toBeUndefined();

    editor.commands.keyboardShortcut('Enter');
    const [[text, sent]] = view.emitted('saveComment') as [[string, unknown]];
    expect(text).toBe('one\ntwo');
    expect(JSON.stringify(sent)).toContain('"text":"two"');
    expect(editor.getText()).toBe('');
    view.unmount();
  });
});

describe('comment section deletion', () => {
  async function section(list: ReturnType<typeof stored>[], fail = false) {
    useCurrentUser().value = { uid: 'me', email: null, displayName: 'Me' };
    // Comment calls only: the comments' reaction panels load through their own batch.
    const calls: Array<Record<string, unknown>> = [];
    const toasts: string[] = [];
    const client = async () => ({
      call: async (_name: string, data: Record<string, unknown>) => {
        if (data.actionType === 'FETCH_REACTIONS') return { data: {} };
        calls.push(data);
        if (data.actionType === 'FETCH_COMMENTS') return { data: list };
        if (fail) throw new Error('offline');
        return { data: { success: true } };
      },
    });
    useCommentDepsForTests({ client, toast: (message) => toasts.push(message) });
    useReactionDepsForTests({ client, toast: (message) => toasts.push(message) });
    const view = mount(CommentSection, {
      props: { resourceId: 'w1', modelValue: list.length },
      attachTo: document.body,
    });
    await flushPromises();
    const remove = async (id: string) => {
      const head = view.get(`[data-comment-id="${id}"] > div`);
      await head.trigger('mouseenter');
      await nextTick();
      await head.get('[data-action="delete"]').trigger('click');
      await flushPromises();
    };
    return { view, calls, toasts, remove };
  }

  it('removes a top-level comment without answers and lowers the count', async () => {
    const { view, calls, remove } = await section([stored('b', null), stored('a', null)]);
    await remove('a');
    expect(calls.at(-1)).toMatchObject({ actionType: 'REMOVE_COMMENT', commentId: 'a' });
    expect(view.find('[data-comment-id="a"]').exists()).toBe(false);
    expect(view.emitted('update:modelValue')).toEqual([[1]]);
  });

  it('marks a comment with answers and an answer, which stay as "Comment was deleted"', async () => {
    const { view, calls, remove } = await section([stored('r', 'a', 'answer'), stored('a', null, 'question')]);
    await remove('a');
    expect(calls.at(-1)).toMatchObject({ actionType: 'MARK_COMMENT_AS_DELETED', commentId: 'a' });
    expect(view.get('[data-comment-id="a"] [data-testid="comment-deleted"]').text()).toBe('Comment was deleted');
    expect(view.get('[data-comment-id="r"]').text()).toContain('answer');
    await remove('r');
    expect(calls.at(-1)).toMatchObject({ actionType: 'MARK_COMMENT_AS_DELETED', commentId: 'r' });
    expect(view.emitted('update:modelValue')).toBeUndefined();
  });

  it('keeps the list and says so when the service refuses', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { view, toasts, remove } = await section([stored('a', null)], true);
    await remove('a');
    expect(toasts).toEqual([COMMENT_FAILURES.remove]);
    expect(view.find('[data-comment-id="a"]').exists()).toBe(true);
  });
});
