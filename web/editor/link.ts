// The link prompt's answer: cancel keeps the link, empty removes it from the whole linked range,
// anything else becomes the range's target when it is an allowed link.
import type { Editor } from '@tiptap/core';
import { showToast } from '../core/layout/toaster';
import { safeLinkHref } from './sanitize';

export const LINK_REFUSED = 'Links must start with http, https, mailto or tel.';

export function applyLinkAnswer(editor: Editor, answer: string | null): boolean {
  if (answer === null) return false;
  if (answer.trim() === '') return editor.chain().focus().extendMarkRange('link').unsetLink().run();
  const href = safeLinkHref(answer);
  if (href === null) {
    showToast(LINK_REFUSED, { color: 'warning', position: 'bottom' }).catch(() => undefined);
    return false;
  }
  return editor.chain().focus().extendMarkRange('link').setLink({ href }).run();
}
