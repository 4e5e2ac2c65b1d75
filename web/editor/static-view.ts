// A read-only document drawn without an editor: the same schema and the same node and mark
// renderers the read-only editor draws with, serialised to DOM nodes (never parsed from markup).
// A list of entries is mostly plain text, and an editor per row costs far more than its markup.
// Documents with nodes whose read-only view does more than its markup (pictures open the zoom
// overlay, file lists download) are left to the editor.
import { createDocument, getSchema, type JSONContent } from '@tiptap/core';
import { DOMSerializer, type Attrs, type DOMOutputSpec, type Node as PmNode, type Schema } from '@tiptap/pm/model';
import { editorContent, noteExtensions } from './extensions';

const INTERACTIVE_NODES = new Set(['image', 'video', 'fileViewer']);

let readOnlySchema: Schema | null = null;
let serializer: DOMSerializer | null = null;

/** The schema of a read-only note editor (the extension set without its editing parts). */
export function staticSchema(): Schema {
  readOnlySchema ??= getSchema(noteExtensions({ editable: false }));
  return readOnlySchema;
}

function hasInteractiveNode(doc: PmNode): boolean {
  let found = false;
  doc.descendants((node) => {
    if (INTERACTIVE_NODES.has(node.type.name)) found = true;
    return !found;
  });
  return found;
}

// The editor view puts a break into every empty text block, and after a trailing hard break, so
// that the line keeps its height; the same here.
function needsTrailingBreak(node: PmNode): boolean {
  return node.isTextblock && (node.childCount === 0 || node.lastChild?.type.name === 'hardBreak');
}

function renderBlock(node: PmNode, out: DOMSerializer, target: Document): globalThis.Node {
  const toDOM = out.nodes[node.type.name];
  if (!toDOM) return target.createDocumentFragment();
  // The attributes go along as the serialiser's own call passes them: it refuses a spec that is an
  // array taken from them (markup smuggled in through an attribute).
  const renderSpec = DOMSerializer.renderSpec as (...args: [Document, DOMOutputSpec, string | null, Attrs]) => {
    dom: globalThis.Node;
    contentDOM?: HTMLElement;
  };
  const { dom, contentDOM } = renderSpec(target, toDOM(node), null, node.attrs);
  if (contentDOM) {
    if (node.isTextblock) out.serializeFragment(node.content, { document: target }, contentDOM);
    else node.forEach((child) => contentDOM.appendChild(renderBlock(child, out, target)));
    if (needsTrailingBreak(node)) {
      const trailing = target.createElement('br');
      trailing.className = 'ProseMirror-trailingBreak';
      contentDOM.appendChild(trailing);
    }
  }
  return dom;
}

/**
 * The document's read-only view as DOM nodes, or null when it needs the editor because it holds a
 * picture, a video or a file list. The content takes the editor's own path: `editorContent` (the
 * sanitiser, the schema fit, Markdown through the sanitiser) and the same document parser.
 */
export function staticDocumentView(value: unknown, target: Document = document): DocumentFragment | null {
  const schema = staticSchema();
  const created = createDocument(editorContent(value, schema) as JSONContent | string, schema);
  if (!('type' in created) || created.type !== schema.topNodeType) return null;
  const doc = created as PmNode;
  if (hasInteractiveNode(doc)) return null;
  serializer ??= DOMSerializer.fromSchema(schema);
  const fragment = target.createDocumentFragment();
  doc.forEach((block) => fragment.appendChild(renderBlock(block, serializer!, target)));
  return fragment;
}
