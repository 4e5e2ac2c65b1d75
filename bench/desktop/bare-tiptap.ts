// The bare editor the typing benchmark compares the note editor with: TipTap with StarterKit only.
// Built into one script by typing.py and started in the empty page of the benchmark's own program.
import { Editor, type JSONContent } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';

declare global {
  interface Window {
    __benchBareEditor?: (content: JSONContent) => void;
  }
}

window.__benchBareEditor = (content) => {
  const element = document.getElementById('bench-bare');
  if (!element) throw new Error('the page has no #bench-bare');
  new Editor({ element, extensions: [StarterKit], content });
};
