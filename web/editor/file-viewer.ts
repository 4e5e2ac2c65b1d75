// The `fileViewer` node: a list of downloadable files. Stored documents may hold one; this client
// never creates one. Downloads are fetched only from the configured Storage origin.
import { Node } from '@tiptap/core';
import { VueNodeViewRenderer } from '@tiptap/vue-3';
import FileViewer from './FileViewer.vue';
import { safeMediaSrc } from './sanitize';

export interface FileKind {
  extension: string;
  color: string;
}

const COLORS: Record<string, string> = {
  PDF: '#ff69b4',
  DOC: '#1e90ff',
  DOCX: '#1e90ff',
  XLS: '#32cd32',
  XLSX: '#32cd32',
};

function pathOf(url: string): string {
  try {
    return new URL(url).pathname;
  } catch {
    return url.split(/[?#]/)[0] ?? '';
  }
}

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The upper-cased extension after the last dot of the URL's path, and its square's colour. */
export function fileKind(url: string): FileKind {
  const name = fileName(url);
  const dot = name.lastIndexOf('.');
  const extension = dot >= 0 ? name.slice(dot + 1).toUpperCase() : '';
  return { extension, color: COLORS[extension] ?? '#000000' };
}

/** The last path segment, decoded, without a leading run of hex digits and hyphens before a hyphen. */
export function fileName(url: string): string {
  const segments = decoded(pathOf(url)).split('/');
  const last = segments[segments.length - 1] ?? '';
  return last.replace(/^[0-9a-fA-F-]+-(?=[^-])/, (prefix) => (/[0-9a-fA-F]/.test(prefix) ? '' : prefix));
}

/** The name a download is saved under: the text after the last "%2F", query removed, decoded. */
export function downloadName(url: string): string {
  const at = url.lastIndexOf('%2F');
  if (at < 0) return 'download';
  const name = decoded(url.slice(at + 3).split(/[?#]/)[0] ?? '');
  return name === '' ? 'download' : name;
}

/** The origin downloads may come from: the emulator's in a local build, else the Storage service's. */
export function storageOrigin(
  config = typeof window === 'undefined' ? undefined : window.__OSTRELLE_CONFIG__,
): string | null {
  if (!config) return null;
  return config.useEmulator
    ? `http://localhost:${config.emulators.storagePort}`
    : 'https://firebasestorage.googleapis.com';
}

export function isStorageUrl(url: string, origin: string | null = storageOrigin()): boolean {
  if (!origin || safeMediaSrc(url) === null) return false;
  try {
    return new URL(url).origin === origin;
  } catch {
    return false;
  }
}

/** Fetches the file and saves it; a URL outside Storage is refused, a failure only logged. */
export async function downloadFile(url: string, fetcher: typeof fetch = fetch): Promise<boolean> {
  try {
    if (!isStorageUrl(url)) throw new Error(`Not a Storage address: ${url}`);
    const response = await fetcher(url);
    if (!response.ok) throw new Error(`Download answered ${response.status}`);
    const objectUrl = URL.createObjectURL(await response.blob());
    const link = document.createElement('a');
    link.href = objectUrl;
    link.download = downloadName(url);
    link.click();
    setTimeout(() => URL.revokeObjectURL(objectUrl), 0);
    return true;
  } catch (error) {
    console.log('Error downloading file:', error);
    return false;
  }
}

export const FileViewerNode = Node.create({
  name: 'fileViewer',
  group: 'block',
  atom: true,
  addAttributes: () => ({
    documentUrls: {
      default: [],
      parseHTML: (element: HTMLElement) => {
        try {
          const urls: unknown = JSON.parse(element.getAttribute('data-document-urls') ?? '[]');
          return Array.isArray(urls) ? urls.map(safeMediaSrc).filter(Boolean) : [];
        } catch {
          return [];
        }
      },
      renderHTML: (attrs: Record<string, unknown>) => ({
        'data-document-urls': JSON.stringify(
          Array.isArray(attrs.documentUrls) ? attrs.documentUrls.map(safeMediaSrc).filter(Boolean) : [],
        ),
      }),
    },
  }),
  parseHTML: () => [{ tag: 'div[data-file-viewer]' }],
  renderHTML: ({ HTMLAttributes }) => ['div', { ...HTMLAttributes, 'data-file-viewer': '' }],
  addNodeView: () => VueNodeViewRenderer(FileViewer),
});
