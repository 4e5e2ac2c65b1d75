// The `image` and `video` nodes: attributes and HTML form, the Markdown image input rule, and
// uploads of pasted and dropped files. Every attribute that reaches markup is sanitised first.
import { Node, mergeAttributes, nodeInputRule, type Editor } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import {
  DEFAULT_MEDIA_STYLE,
  WRAPPER_STYLES,
  alignmentFromStyle,
  mediaStyleForWidth,
  safeMargin,
  safeMediaClass,
  safeMediaSrc,
  safeMediaStyle,
  safeWrapperStyle,
  alignmentOf,
} from './sanitize';
import { createMediaView } from './media-view';
import type { MediaKind } from './upload';

export interface MediaOptions {
  /** Stores a file and resolves to its download URL; absent in read-only editors. */
  upload: ((file: File, kind: MediaKind) => Promise<string>) | null;
}

function wrapperOf(element: HTMLElement): HTMLElement | null {
  return element.closest('div');
}

function mediaAttributes(kind: MediaKind) {
  return {
    src: { default: null, parseHTML: (element: HTMLElement) => safeMediaSrc(element.getAttribute('src')) },
    alt: { default: null },
    title: { default: null },
    alignment: {
      default: 'center',
      parseHTML: (element: HTMLElement) => alignmentFromStyle(wrapperOf(element)?.getAttribute('style')),
    },
    wrapperStyle: {
      default: WRAPPER_STYLES.center,
      parseHTML: (element: HTMLElement) => safeWrapperStyle(wrapperOf(element)?.getAttribute('style')),
    },
    class: {
      default: kind === 'image' ? 'image-wrapper' : 'video-wrapper',
      parseHTML: () => (kind === 'image' ? 'image-wrapper' : 'video-wrapper'),
    },
    marginTop: {
      default: '0px',
      parseHTML: (element: HTMLElement) => (element.previousElementSibling ? '0px' : '12px'),
    },
    marginLeft: { default: '7px' },
    marginRight: { default: '7px' },
    marginBottom: { default: '0px', parseHTML: (element: HTMLElement) => (element.nextElementSibling ? '0px' : '6px') },
    style: {
      default: DEFAULT_MEDIA_STYLE,
      parseHTML: (element: HTMLElement) => {
        const width = element.getAttribute('width');
        if (width && /^\d+$/.test(width)) return mediaStyleForWidth(Number(width));
        return safeMediaStyle(element.getAttribute('style'));
      },
    },
  };
}

/** The node's attributes as they may appear in markup. */
export function safeMediaAttributes(attrs: Record<string, unknown>, kind: MediaKind): Record<string, string> {
  const safe: Record<string, string> = {
    alignment: alignmentOf(attrs.alignment),
    wrapperstyle: safeWrapperStyle(attrs.wrapperStyle),
    class: safeMediaClass(attrs.class, kind === 'image' ? 'image-wrapper' : 'video-wrapper'),
    margintop: safeMargin(attrs.marginTop, '0px'),
    marginleft: safeMargin(attrs.marginLeft, '7px'),
    marginright: safeMargin(attrs.marginRight, '7px'),
    marginbottom: safeMargin(attrs.marginBottom, '0px'),
    style: safeMediaStyle(attrs.style),
  };
  const src = safeMediaSrc(attrs.src);
  if (src) safe.src = src;
  if (typeof attrs.alt === 'string') safe.alt = attrs.alt;
  if (typeof attrs.title === 'string') safe.title = attrs.title;
  return safe;
}

const MARKDOWN_IMAGE = /(?:^|\s)(!\[(.+|:?)]\((\S+)(?:(?:\s+)["'](\S+)["'])?\))$/;

function mediaNode(kind: MediaKind) {
  return Node.create<MediaOptions>({
    name: kind,
    inline: true,
    group: 'inline',
    draggable: true,
    atom: true,
    addOptions: () => ({ upload: null }),
    addAttributes: () => mediaAttributes(kind),
    parseHTML: () => [{ tag: `${kind === 'image' ? 'img' : 'video'}[src]` }],
    renderHTML({ HTMLAttributes }) {
      const attrs = safeMediaAttributes(HTMLAttributes, kind);
      return kind === 'image' ? ['img', attrs] : ['video', mergeAttributes(attrs, { controls: 'true' })];
    },
    addNodeView() {
      return (props) => createMediaView(kind, props);
    },
    addInputRules() {
      if (kind !== 'image') return [];
      return [
        nodeInputRule({
          find: MARKDOWN_IMAGE,
          type: this.type,
          getAttributes: (match) => {
            const [, , alt, src, title] = match;
            return { src: safeMediaSrc(src), alt, title };
          },
        }),
      ];
    },
    addProseMirrorPlugins() {
      if (kind !== 'image' || !this.options.upload) return [];
      return [mediaUploadPlugin(this.editor, this.options.upload)];
    },
  });
}

export const ImageNode = mediaNode('image');
export const VideoNode = mediaNode('video');

function kindOfType(type: string): MediaKind | null {
  if (/image/i.test(type)) return 'image';
  if (/video/i.test(type)) return 'video';
  return null;
}

type Upload = (file: File, kind: MediaKind) => Promise<string>;

async function insertUploaded(editor: Editor, file: File, kind: MediaKind, upload: Upload, at?: number): Promise<void> {
  try {
    const src = await upload(file, kind);
    const node = { type: kind, attrs: { src } };
    if (at === undefined) editor.chain().focus().insertContent(node).run();
    else editor.chain().focus().insertContentAt(at, node).run();
  } catch (error) {
    console.error(kind === 'image' ? 'Failed to upload image:' : 'Failed to upload video:', error);
  }
}

function handlePaste(editor: Editor, upload: Upload, event: ClipboardEvent): boolean {
  const items = Array.from(event.clipboardData?.items ?? []);
  const media = items.filter((item) => item.kind === 'file' && /^(image|video)/.test(item.type));
  if (media.length === 0) return false;
  event.preventDefault();
  for (const item of media) {
    const file = item.getAsFile();
    const kind = kindOfType(item.type);
    if (file && kind) void insertUploaded(editor, file, kind, upload);
  }
  return true;
}

function handleDrop(editor: Editor, upload: Upload, view: EditorView, event: DragEvent): boolean {
  const files = Array.from(event.dataTransfer?.files ?? []).filter((file) => kindOfType(file.type) !== null);
  if (files.length === 0) return false;
  const position = view.posAtCoords({ left: event.clientX, top: event.clientY });
  if (!position) return false;
  event.preventDefault();
  for (const file of files) void insertUploaded(editor, file, kindOfType(file.type)!, upload, position.pos);
  return true;
}

function mediaUploadPlugin(editor: Editor, upload: Upload): Plugin {
  return new Plugin({
    key: new PluginKey('mediaUpload'),
    props: {
      handlePaste: (_view, event) => handlePaste(editor, upload, event),
      handleDrop: (view, event, _slice, moved) => (moved ? false : handleDrop(editor, upload, view, event)),
    },
  });
}
