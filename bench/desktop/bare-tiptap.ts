// The bare editor the typing benchmark compares the note editor with: TipTap with StarterKit only.
// Built into one script by typing.py and started on a layer over the program's page.
import { Editor, type JSONContent } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';

declare global {
  interface Window {
    __benchBareEditor?: (content: JSONContent) => void;
  }
}

window.__benchBareEditor = (content) => {
  const layer = document.createElement('div');
  layer.id = 'bench-bare';
  layer.style.cssText = 'position:fixed;inset:0;z-index:100000;overflow:auto;background:#fff;color:#000;padding:24px';
  document.body.append(layer);
  new Editor({ element: layer, extensions: [StarterKit], content });
};
