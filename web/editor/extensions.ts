// The note editor's extension set, in order: the standard set (no code blocks), the placeholder,
// Markdown text input, images and videos, unique node ids, coloured highlights and the file list.
// The bubble menu host is added by the component that draws the menu.
import { Extension, type AnyExtension, type JSONContent } from '@tiptap/core';
import Highlight from '@tiptap/extension-highlight';
import UniqueID from '@tiptap/extension-unique-id';
import type { Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import StarterKit from '@tiptap/starter-kit';
import { FileViewerNode } from './file-viewer';
import { ImageNode, VideoNode, type MediaOptions } from './media';
import { LINK_FIXED_ATTRS, markdownToSafeHtml, safeColorClass, safeLinkHref, sanitizeDocument } from './sanitize';

export const BULLET_LIST_CLASS = 'list-disc pl-8 space-y-2';
export const ORDERED_LIST_CLASS = 'list-decimal pl-8 space-y-2';
export const PLACEHOLDER_CLASSES =
  'text-left empty-node before:content-[attr(data-placeholder)] before:text-kimberly-light before:cursor-text before:absolute before:left-0';
export const NODE_ID_TYPES = ['paragraph', 'heading', 'listItem'];

/**
 * Leaves out the nodes and marks the schema does not know. The editor refuses a document with one
 * unknown node as a whole and shows it empty, so one foreign node in a stored entry would hide the
 * rest of it (and an edit would save the empty document over it).
 */
export function fitToSchema(document: JSONContent, schema: Schema): JSONContent {
  const fit = (node: JSONContent): JSONContent => {
    const out = { ...node };
    if (out.marks) out.marks = out.marks.filter((mark) => typeof mark?.type === 'string' && mark.type in schema.marks);
    if (Array.isArray(out.content)) {
      out.content = out.content
        .filter((child) => child && typeof child.type === 'string' && child.type in schema.nodes)
        .map(fit);
    }
    return out;
  };
  return fit(document);
}

/**
 * Content the editor accepts: a document object, or text that is a document's JSON or Markdown (HTML
 * allowed). Given the editor's schema, a document keeps only what the schema knows.
 */
export function editorContent(value: unknown, schema?: Schema): JSONContent | string {
  const known = (document: JSONContent) => (schema ? fitToSchema(document, schema) : document);
  if (value && typeof value === 'object') return known(sanitizeDocument(value as JSONContent));
  if (typeof value !== 'string' || value === '') return { type: 'doc', content: [{ type: 'paragraph' }] };
  try {
    const parsed: unknown = JSON.parse(value);
    if (parsed && typeof parsed === 'object' && (parsed as { type?: unknown }).type === 'doc') {
      return known(sanitizeDocument(parsed as JSONContent));
    }
  } catch {
    // Not JSON: Markdown.
  }
  return markdownToSafeHtml(value);
}

/** `tight` on lists, read from the class the Markdown parser gives tight lists. */
const TightLists = Extension.create({
  name: 'tightLists',
  addGlobalAttributes: () => [
    {
      types: ['bulletList', 'orderedList'],
      attributes: {
        tight: {
          default: false,
          parseHTML: (element: HTMLElement) =>
            element.classList.contains('tight') || element.getAttribute('data-tight') === 'true',
          renderHTML: (attrs: Record<string, unknown>) => (attrs.tight ? { 'data-tight': 'true' } : {}),
        },
      },
    },
  ],
});

/** Every empty block carries the placeholder while the whole document is at most one empty block. */
export function placeholderExtension(text: string, extraClasses: readonly string[]) {
  const classes = [PLACEHOLDER_CLASSES, ...extraClasses].join(' ');
  return Extension.create({
    name: 'notePlaceholder',
    addProseMirrorPlugins: () => [
      new Plugin({
        key: new PluginKey('notePlaceholder'),
        props: {
          decorations: ({ doc }) => {
            if (doc.content.size > 2) return DecorationSet.empty;
            const decorations: Decoration[] = [];
            doc.descendants((node, pos) => {
              if (node.isBlock && node.content.size === 0 && !node.isAtom) {
                decorations.push(
                  Decoration.node(pos, pos + node.nodeSize, { class: classes, 'data-placeholder': text }),
                );
              }
              return false;
            });
            return DecorationSet.create(doc, decorations);
          },
        },
      }),
    ],
  });
}

/** Highlights coloured by a design-token class; a colour without "bg-" also gets "bg-transparent". */
export const ColorHighlight = Highlight.extend({
  addAttributes() {
    return {
      color: {
        default: null,
        parseHTML: (element: HTMLElement) => safeColorClass(element.getAttribute('data-color')),
        renderHTML: (attrs: Record<string, unknown>) => {
          const color = safeColorClass(attrs.color);
          if (!color) return {};
          return { 'data-color': color, class: color.includes('bg-') ? color : `${color} bg-transparent` };
        },
      },
    };
  },
}).configure({ multicolor: true });

/** Text given to `setContent`/`insertContent` commands is Markdown; these run it through the sanitiser. */
const MarkdownContent = Extension.create({
  name: 'markdownContent',
  addCommands() {
    return {
      setMarkdownContent:
        (text: string) =>
        ({ commands }) =>
          commands.setContent(editorContent(text), { emitUpdate: true }),
      insertMarkdownContent:
        (text: string) =>
        ({ commands }) =>
          commands.insertContent(editorContent(text)),
    };
  },
});

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    markdownContent: {
      setMarkdownContent: (text: string) => ReturnType;
      insertMarkdownContent: (text: string) => ReturnType;
    };
  }
}

export interface ExtensionSettings {
  editable: boolean;
  placeholder?: string;
  placeholderClassList?: readonly string[];
  upload?: MediaOptions['upload'];
}

export function noteExtensions(settings: ExtensionSettings): AnyExtension[] {
  const extensions: AnyExtension[] = [
    StarterKit.configure({
      codeBlock: false,
      underline: false,
      bulletList: { HTMLAttributes: { class: BULLET_LIST_CLASS } },
      orderedList: { HTMLAttributes: { class: ORDERED_LIST_CLASS } },
      link: {
        openOnClick: !settings.editable,
        autolink: false,
        linkOnPaste: false,
        isAllowedUri: (url: string) => safeLinkHref(url) !== null,
        HTMLAttributes: { ...LINK_FIXED_ATTRS, class: null },
      },
    }),
    TightLists,
  ];
  if (settings.editable && settings.placeholder)
    extensions.push(placeholderExtension(settings.placeholder, settings.placeholderClassList ?? []));
  extensions.push(
    MarkdownContent,
    ImageNode.configure({ upload: settings.editable ? (settings.upload ?? null) : null }),
    VideoNode,
    // A read-only editor never writes its document, so it does not add ids to it either.
    UniqueID.configure({ types: NODE_ID_TYPES, attributeName: 'nodeId', updateDocument: settings.editable }),
    ColorHighlight,
    FileViewerNode,
  );
  return extensions;
}

/** The colour a highlight made without one gets: dark text in dark mode, else white. */
export function defaultHighlightColor(darkMode: boolean): string {
  return darkMode ? 'text-dark' : 'text-white';
}
