// The one sanitiser for stored content. Entry documents, their Markdown and HTML forms, AI output
// and anything from an integration are hostile: every path that turns them into a document or into
// markup goes through this module.
// - Markup: DOMPurify with an allow-list of tags and attributes.
// - Links: only http, https, mailto and tel. Media and file sources: only http and https.
// - Inline styles and classes survive only on media and their wrappers, and only as width and alignment.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';

const LINK_URI = /^(?:https?|mailto|tel):/i;
const MEDIA_URI = /^https?:/i;

const ALLOWED_TAGS = [
  'p',
  'br',
  'strong',
  'b',
  'em',
  'i',
  's',
  'strike',
  'del',
  'code',
  'mark',
  'a',
  'ul',
  'ol',
  'li',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'blockquote',
  'hr',
  'img',
  'video',
  'div',
  'span',
];
const ALLOWED_ATTR = ['href', 'src', 'alt', 'title', 'width', 'style', 'class', 'data-color', 'start', 'controls'];

export const DEFAULT_MEDIA_STYLE = 'width: auto; height: auto; cursor: pointer;';
export type Alignment = 'left' | 'center' | 'right';
export const WRAPPER_STYLES: Readonly<Record<Alignment, string>> = {
  left: 'display: flex; justify-content: flex-start;',
  center: 'display: flex; justify-content: center;',
  right: 'display: flex; justify-content: flex-end;',
};
const MEDIA_CLASSES = new Set(['image-wrapper', 'video-wrapper']);
// Highlight colours are design-token text classes ("text-kimberly"); nothing else styles text.
const COLOR_CLASS = /^(?:text|bg)-[a-z]+(?:-[a-z0-9]+)*$/;

/** What every link in a document carries besides its address: a new window, no referrer, no ranking. */
export const LINK_FIXED_ATTRS = Object.freeze({ target: '_blank', rel: 'noopener noreferrer nofollow' });

/** A link target that may be followed: http, https, mailto or tel, else null. */
export function safeLinkHref(href: unknown): string | null {
  if (typeof href !== 'string') return null;
  const trimmed = href.trim();
  // Browsers skip control characters inside a scheme ("java\tscript:"), so both forms must pass.
  return LINK_URI.test(trimmed) && LINK_URI.test(stripControls(trimmed)) ? trimmed : null;
}

/** A media or file source: http or https only, else null. */
export function safeMediaSrc(src: unknown): string | null {
  if (typeof src !== 'string') return null;
  const trimmed = src.trim();
  return MEDIA_URI.test(trimmed) && MEDIA_URI.test(stripControls(trimmed)) ? trimmed : null;
}

function stripControls(text: string): string {
  return text.replace(/[\u0000-\u0020\u007f-\u009f]/g, '');
}

/** The width a media style sets, in pixels, when it sets one. */
export function mediaWidth(style: unknown): number | null {
  if (typeof style !== 'string') return null;
  const match = /(?:^|;)\s*width\s*:\s*(\d+(?:\.\d+)?)px\s*(?:;|$)/i.exec(style);
  if (!match) return null;
  const width = Math.round(Number(match[1]));
  return Number.isFinite(width) && width > 0 && width <= 10000 ? width : null;
}

export function mediaStyleForWidth(width: number | null): string {
  return width === null ? DEFAULT_MEDIA_STYLE : `width: ${width}px; height: auto; cursor: pointer;`;
}

/** A media node's `style` reduced to its width; everything else is the fixed rest. */
export function safeMediaStyle(style: unknown): string {
  return mediaStyleForWidth(mediaWidth(style));
}

export function alignmentOf(value: unknown): Alignment {
  return value === 'left' || value === 'right' ? value : 'center';
}

/** The alignment a wrapper style asks for: flex-start is left, flex-end right, anything else centre. */
export function alignmentFromStyle(style: unknown): Alignment {
  if (typeof style !== 'string') return 'center';
  const match = /justify-content\s*:\s*([a-z-]+)/i.exec(style);
  if (match?.[1] === 'flex-start') return 'left';
  if (match?.[1] === 'flex-end') return 'right';
  return 'center';
}

/** A media wrapper's style: one of the three alignment styles. */
export function safeWrapperStyle(style: unknown): string {
  return WRAPPER_STYLES[alignmentFromStyle(style)];
}

export function safeMediaClass(value: unknown, fallback: 'image-wrapper' | 'video-wrapper'): string {
  return typeof value === 'string' && MEDIA_CLASSES.has(value.trim()) ? value.trim() : fallback;
}

export function safeMargin(value: unknown, fallback: string): string {
  return typeof value === 'string' && /^\d{1,3}px$/.test(value.trim()) ? value.trim() : fallback;
}

export function safeColorClass(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const classes = value
    .trim()
    .split(/\s+/)
    .filter((name) => COLOR_CLASS.test(name));
  return classes.length > 0 ? classes.join(' ') : null;
}

const purifier = DOMPurify(typeof window !== 'undefined' ? window : undefined);

purifier.addHook('uponSanitizeAttribute', (node, data) => {
  const tag = node.nodeName.toLowerCase();
  const name = data.attrName;
  if (name === 'href') {
    const href = safeLinkHref(data.attrValue);
    if (tag !== 'a' || href === null) data.keepAttr = false;
    else data.attrValue = href;
  } else if (name === 'src') {
    const src = safeMediaSrc(data.attrValue);
    if ((tag !== 'img' && tag !== 'video') || src === null) data.keepAttr = false;
    else data.attrValue = src;
  } else if (name === 'style') {
    if (tag === 'img' || tag === 'video') data.attrValue = safeMediaStyle(data.attrValue);
    else if (tag === 'div') data.attrValue = safeWrapperStyle(data.attrValue);
    else data.keepAttr = false;
  } else if (name === 'class') {
    const kept =
      tag === 'ul' || tag === 'ol'
        ? /\btight\b/.test(data.attrValue)
          ? 'tight'
          : null
        : tag === 'mark' || tag === 'span'
          ? safeColorClass(data.attrValue)
          : null;
    if (kept === null) data.keepAttr = false;
    else data.attrValue = kept;
  } else if (name === 'data-color') {
    const color = safeColorClass(data.attrValue);
    if (tag !== 'mark' || color === null) data.keepAttr = false;
    else data.attrValue = color;
  } else if (name === 'width') {
    if (!/^\d{1,5}$/.test(data.attrValue.trim())) data.keepAttr = false;
  }
});

// Media whose source was refused would only leave empty boxes behind.
purifier.addHook('afterSanitizeAttributes', (node) => {
  const tag = node.nodeName.toLowerCase();
  if ((tag === 'img' || tag === 'video') && !node.hasAttribute('src')) node.parentNode?.removeChild(node);
});

const SANITIZE_OPTIONS = {
  ALLOWED_TAGS,
  ALLOWED_ATTR,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOWED_URI_REGEXP: LINK_URI,
  // Values that are not addresses; without this the address rule above would drop them.
  ADD_URI_SAFE_ATTR: ['width', 'data-color', 'start', 'controls'],
  FORBID_TAGS: ['style', 'script', 'iframe', 'object', 'embed', 'form', 'svg', 'math', 'base', 'meta', 'link'],
  KEEP_CONTENT: true,
};

/** Markup with only the allowed tags and attributes; scripts, handlers and foreign URLs are gone. */
export function sanitizeHtml(html: string): string {
  return purifier.sanitize(html, SANITIZE_OPTIONS);
}

const markdown = new MarkdownIt({ html: true, linkify: false, breaks: false });
// Tight lists keep the class "tight", which the list nodes read back.
markdown.core.ruler.push('tight_lists', (state) => {
  const tokens = state.tokens;
  for (let index = 0; index < tokens.length; index += 1) {
    const token = tokens[index]!;
    if (token.type !== 'bullet_list_open' && token.type !== 'ordered_list_open') continue;
    const paragraph = tokens.slice(index + 1).find((next) => next.type === 'paragraph_open');
    if (paragraph?.hidden) token.attrJoin('class', 'tight');
  }
});

/** Markdown (HTML allowed) as sanitised markup for the editor's HTML parser. */
export function markdownToSafeHtml(text: string): string {
  return sanitizeHtml(markdown.render(text));
}

/**
 * The same sanitised result as nodes, for a read-only view that shows them as they are: a long text
 * is neither written out as markup nor parsed again. Links carry `LINK_FIXED_ATTRS`.
 */
export function markdownToSafeFragment(text: string): DocumentFragment {
  const fragment = purifier.sanitize(markdown.render(text), { ...SANITIZE_OPTIONS, RETURN_DOM_FRAGMENT: true });
  // As the editor draws links: a new window, never the program's own.
  for (const link of fragment.querySelectorAll('a[href]')) {
    for (const [name, value] of Object.entries(LINK_FIXED_ATTRS)) link.setAttribute(name, value);
  }
  return fragment;
}

/**
 * Where the part of about `size` characters that starts at `start` ends: before a heading that
 * starts a block (a line beginning with "#" after a blank line) once the part is long enough, else
 * at the text's end. Parts cut so render one after another as the whole text's blocks.
 */
export function markdownPartEnd(text: string, start: number, size: number): number {
  if (start + size >= text.length) return text.length;
  const cut = text.indexOf('\n\n#', start + Math.max(size, 1));
  return cut < 0 ? text.length : cut + 2;
}

/**
 * Markdown cut into parts of about `size` characters (see `markdownPartEnd`). Each part still goes
 * through the sanitiser on its own.
 */
export function markdownParts(text: string, size: number): string[] {
  const parts: string[] = [];
  let start = 0;
  do {
    const end = markdownPartEnd(text, start, size);
    parts.push(text.slice(start, end));
    start = end;
  } while (start < text.length);
  return parts;
}

// A model's reply may write markup of its own; here it stays text. Its line breaks are kept.
const replyMarkdown = new MarkdownIt({ html: false, linkify: false, breaks: true });

/** An AI reply's Markdown as sanitised markup for display; HTML in the reply shows as text. */
export function replyMarkdownToSafeHtml(text: string): string {
  return sanitizeHtml(replyMarkdown.render(text));
}

interface DocNode {
  type?: unknown;
  attrs?: Record<string, unknown>;
  marks?: Array<{ type?: unknown; attrs?: Record<string, unknown> }>;
  content?: unknown;
  [key: string]: unknown;
}

function sanitizeMediaAttrs(attrs: Record<string, unknown>, kind: 'image' | 'video'): Record<string, unknown> {
  return {
    ...attrs,
    src: safeMediaSrc(attrs.src),
    alt: typeof attrs.alt === 'string' ? attrs.alt : null,
    title: typeof attrs.title === 'string' ? attrs.title : null,
    alignment: alignmentOf(attrs.alignment),
    wrapperStyle: safeWrapperStyle(attrs.wrapperStyle ?? WRAPPER_STYLES[alignmentOf(attrs.alignment)]),
    class: safeMediaClass(attrs.class, kind === 'image' ? 'image-wrapper' : 'video-wrapper'),
    marginTop: safeMargin(attrs.marginTop, '0px'),
    marginLeft: safeMargin(attrs.marginLeft, '7px'),
    marginRight: safeMargin(attrs.marginRight, '7px'),
    marginBottom: safeMargin(attrs.marginBottom, '0px'),
    style: safeMediaStyle(attrs.style),
  };
}

function sanitizeMarks(marks: DocNode['marks']): DocNode['marks'] | undefined {
  if (!Array.isArray(marks)) return undefined;
  const kept: NonNullable<DocNode['marks']> = [];
  for (const mark of marks) {
    if (!mark || typeof mark !== 'object') continue;
    if (mark.type === 'link') {
      // Nothing else of a stored link reaches markup: a class or style of its own could lay it over the page.
      const href = safeLinkHref(mark.attrs?.href);
      if (href !== null) kept.push({ type: 'link', attrs: { href, ...LINK_FIXED_ATTRS } });
    } else if (mark.type === 'highlight') {
      kept.push({ ...mark, attrs: { ...mark.attrs, color: safeColorClass(mark.attrs?.color) } });
    } else {
      kept.push(mark);
    }
  }
  return kept;
}

/**
 * A stored document with every attribute that reaches markup made safe: link targets, media sources,
 * styles and classes, file URLs. The shape is kept; the editor's schema drops unknown nodes.
 */
export function sanitizeDocument<T>(document: T): T {
  if (!document || typeof document !== 'object') return document;
  const node = { ...(document as DocNode) };
  if (node.type === 'image' || node.type === 'video') node.attrs = sanitizeMediaAttrs(node.attrs ?? {}, node.type);
  if (node.type === 'fileViewer') {
    const urls = Array.isArray(node.attrs?.documentUrls) ? node.attrs.documentUrls : [];
    node.attrs = { ...node.attrs, documentUrls: urls.map(safeMediaSrc).filter((url): url is string => url !== null) };
  }
  if (node.marks !== undefined) node.marks = sanitizeMarks(node.marks);
  if (Array.isArray(node.content)) node.content = node.content.map((child) => sanitizeDocument(child));
  return node as T;
}
