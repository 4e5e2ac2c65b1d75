// What the entry editor inserts into its body from outside the keyboard: attachments at the end,
// and the meeting document from the AI panel at the cursor, which one press can undo.
import type { Editor } from '@tiptap/core';
import { nextTick, ref, type Ref } from 'vue';
import { reportError } from '../../core/report-error';

export function useEditorInsertion(editor: Ref<Editor | null>) {
  const aiInserted = ref(false);

  function insertMedia(url: string, kind: 'image' | 'video') {
    const instance = editor.value;
    if (!instance) return;
    const end = instance.state.doc.content.size;
    instance
      .chain()
      .setTextSelection(end)
      .insertContentAt(end, { type: 'paragraph', content: [{ type: kind, attrs: { src: url } }] })
      .run();
    nextTick(() =>
      setTimeout(() => {
        instance.commands.focus('end');
        instance.commands.scrollIntoView();
      }, 1),
    ).catch(reportError);
  }

  function insertMeetingDocument(payload: { completion?: string } | string) {
    const text = typeof payload === 'string' ? payload : (payload?.completion ?? '');
    if (!text || !editor.value) return;
    editor.value.chain().focus().insertMarkdownContent(text).run();
    aiInserted.value = true;
  }

  function undoInsertion() {
    editor.value?.chain().focus().undo().run();
    aiInserted.value = false;
  }

  return { aiInserted, insertMedia, insertMeetingDocument, undoInsertion };
}
