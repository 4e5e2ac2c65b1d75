// The one reader of an entry's stored document. The service sends it in three forms: `content` as the
// document object, `content` as its JSON text, or `contentAsJsonString`. Records are read once where
// they enter the store, and the parse is kept by record id and text, so a refresh that brings the
// same text again costs no parse.

import type { JSONContent } from '@tiptap/core';

/** A document object: what the editors and views take. */
export type EntryDocument = JSONContent;

export interface DocumentForms {
  id?: unknown;
  content?: unknown;
  contentAsJsonString?: unknown;
}

function isDocumentObject(value: unknown): value is EntryDocument {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The document of a JSON text, or null when the text is not JSON of an object. */
export function parseDocumentText(text: unknown): EntryDocument | null {
  if (typeof text !== 'string' || text === '') return null;
  try {
    const value: unknown = JSON.parse(text);
    return isDocumentObject(value) ? value : null;
  } catch {
    return null;
  }
}

function readForms(record: DocumentForms): EntryDocument | null {
  if (isDocumentObject(record.content)) return record.content;
  return parseDocumentText(record.contentAsJsonString) ?? parseDocumentText(record.content);
}

function hasDocumentForm(record: DocumentForms): boolean {
  return (
    typeof record.contentAsJsonString === 'string' ||
    typeof record.content === 'string' ||
    isDocumentObject(record.content)
  );
}

export interface DocumentReader {
  /** The stored document of a record, or null when it has none or its text is not a document. */
  documentOf(record: DocumentForms): EntryDocument | null;
  /**
   * A copy of the record with `content` = its document, null when its text is not one; a record
   * without any of the forms is copied as it is.
   */
  withDocument<R extends DocumentForms>(record: R): R & { content?: EntryDocument | null };
  /** Keeps only the documents of these ids, so records gone from the store are not kept for the session. */
  retain(ids: Iterable<unknown>): void;
  /** How many documents are kept. */
  size(): number;
}

export function createDocumentReader(log: (...args: unknown[]) => void = console.error): DocumentReader {
  const known = new Map<string, { json: unknown; text: unknown; document: EntryDocument | null }>();

  function documentOf(record: DocumentForms): EntryDocument | null {
    const id = record.id;
    // An object is the document itself: nothing to parse, nothing to keep.
    if (typeof id !== 'string' || id === '' || isDocumentObject(record.content)) return readForms(record);
    const json = record.contentAsJsonString;
    const text = typeof record.content === 'string' ? record.content : undefined;
    const kept = known.get(id);
    if (kept && kept.json === json && kept.text === text) return kept.document;
    const document = readForms(record);
    // Logged once per text, not at every refresh that brings it again.
    if (document === null && (json !== undefined || text !== undefined)) log('Error parsing note content', id);
    known.set(id, { json, text, document });
    return document;
  }

  function withDocument<R extends DocumentForms>(record: R): R & { content?: EntryDocument | null } {
    // A record without a document keeps its fields as they came.
    if (!hasDocumentForm(record)) return { ...record } as R & { content?: EntryDocument | null };
    return { ...record, content: documentOf(record) };
  }

  function retain(ids: Iterable<unknown>): void {
    if (known.size === 0) return;
    const live = new Set(ids);
    for (const id of known.keys()) if (!live.has(id)) known.delete(id);
  }

  return { documentOf, withDocument, retain, size: () => known.size };
}

/** The reader the store's writers share. */
export const entryDocuments = createDocumentReader();

/** The document of a record, through the shared reader. */
export const documentOf = (record: DocumentForms): EntryDocument | null => entryDocuments.documentOf(record);
