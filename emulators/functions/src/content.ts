// Plain-text form of an editor document, used where no document can be rendered and by search.
interface DocNode {
  type?: unknown;
  text?: unknown;
  content?: unknown;
}

const INLINE_TYPES = new Set(["text", "hardBreak", "mention", "emoji", "image"]);

function children(node: DocNode): DocNode[] {
  return Array.isArray(node.content) ? (node.content as DocNode[]).filter((c) => c && typeof c === "object") : [];
}

function nodeText(node: DocNode): string {
  if (node.type === "text") return typeof node.text === "string" ? node.text : "";
  if (node.type === "hardBreak") return "\n";
  const kids = children(node);
  // Inline runs belong to one line; block children each start a new one.
  const inline = kids.length > 0 && kids.every((k) => typeof k.type === "string" && INLINE_TYPES.has(k.type));
  return kids.map(nodeText).join(inline ? "" : "\n");
}

export function documentToPlainText(document: unknown): string {
  if (!document || typeof document !== "object") return "";
  return nodeText(document as DocNode).trim();
}
