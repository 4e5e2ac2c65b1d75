import { describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import { createDocumentReader, type DocumentForms } from '../core/model/entry-document';
import { readEntry } from '../core/model/records';

const DOC = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'one' }] }] };
const text = (words: string) => JSON.stringify({ type: 'doc', content: [{ type: 'text', text: words }] });

describe("an entry's document", () => {
  // Each form the service sends, and what the reader makes of it: the document, the stored text kept.
  const forms: Array<[string, DocumentForms, unknown, string | undefined]> = [
    ['content as the object', { id: 'a', content: DOC }, DOC, undefined],
    ['content as its JSON text', { id: 'a', content: JSON.stringify(DOC) }, DOC, undefined],
    ['contentAsJsonString', { id: 'a', contentAsJsonString: JSON.stringify(DOC) }, DOC, JSON.stringify(DOC)],
    [
      'the object wins over a stale text',
      { id: 'a', content: DOC, contentAsJsonString: text('old') },
      DOC,
      text('old'),
    ],
    [
      'a broken text falls back to content',
      { id: 'a', contentAsJsonString: '{oops', content: JSON.stringify(DOC) },
      DOC,
      '{oops',
    ],
    ['malformed text', { id: 'a', contentAsJsonString: '{oops' }, null, '{oops'],
    ['text that is not JSON', { id: 'a', content: 'plain words' }, null, undefined],
    ['JSON that is no object', { id: 'a', contentAsJsonString: '42' }, null, '42'],
    ['JSON of a list', { id: 'a', contentAsJsonString: '[1]' }, null, '[1]'],
    ['an empty text', { id: 'a', contentAsJsonString: '' }, null, ''],
    ['no document at all', { id: 'a' }, undefined, undefined],
    ['a record without id', { contentAsJsonString: JSON.stringify(DOC) }, DOC, JSON.stringify(DOC)],
  ];
  it.each(forms)('%s', (_name, record, document, json) => {
    const reader = createDocumentReader(() => undefined);
    const read = reader.withDocument(record);
    expect(read.content).toEqual(document);
    expect(read.contentAsJsonString).toBe(json);
    // Reading a read record again changes nothing.
    expect(reader.withDocument(read)).toEqual(read);
  });

  it('reads a record into its type at the edge, documents included', () => {
    expect(readEntry({ id: 'a', contentAsJsonString: JSON.stringify(DOC) })?.content).toEqual(DOC);
    expect(readEntry({ id: 'b', content: '{oops' })?.content).toBeNull();
  });
});

describe('the document memo, by id and text', () => {
  // Each step is one store state; the memo must answer what a fresh reader answers at every step.
  const steps: Array<[string, DocumentForms[]]> = [
    [
      'first load',
      [
        { id: 'a', contentAsJsonString: text('one') },
        { id: 'b', contentAsJsonString: '{oops' },
        { id: 'c' },
        { id: null, contentAsJsonString: text('no id') },
      ],
    ],
    [
      'a is edited',
      [
        { id: 'a', contentAsJsonString: text('two') },
        { id: 'b', contentAsJsonString: '{oops' },
      ],
    ],
    [
      'b is mended, a unchanged',
      [
        { id: 'a', contentAsJsonString: text('two') },
        { id: 'b', contentAsJsonString: text('fixed') },
      ],
    ],
    ['a now comes as content text', [{ id: 'a', content: text('three') }]],
    ['a comes back with its first text', [{ id: 'a', contentAsJsonString: text('one') }]],
  ];

  it('answers what a fresh parse answers through edits, deletes and returns', () => {
    const memo = createDocumentReader(() => undefined);
    for (const [step, records] of steps) {
      const fresh = createDocumentReader(() => undefined);
      expect(
        records.map((record) => memo.documentOf(record)),
        step,
      ).toEqual(records.map(fresh.documentOf));
    }
  });

  it('parses an unchanged text once per id, and again when the text or the id changes', () => {
    const log = vi.fn();
    const memo = createDocumentReader(log);
    const two = JSON.parse(text('two'));
    const parse = vi.spyOn(JSON, 'parse');
    const entry = reactive<DocumentForms & { title?: string }>({
      id: 'a',
      title: 'old',
      contentAsJsonString: text('one'),
    });
    const first = memo.withDocument(entry);
    entry.title = 'new';
    const second = memo.withDocument(entry);
    expect(parse).toHaveBeenCalledTimes(1);
    expect(second.content).toBe(first.content);
    expect([first.title, second.title]).toEqual(['old', 'new']);
    entry.contentAsJsonString = text('two');
    expect(memo.documentOf(entry)).toEqual(two);
    expect(memo.documentOf({ id: 'other', contentAsJsonString: text('two') })).toEqual(two);
    expect(parse).toHaveBeenCalledTimes(3);
    parse.mockRestore();
    // A broken document is logged once, not at every refresh.
    const broken = { id: 'b', contentAsJsonString: '{oops' };
    memo.documentOf(broken);
    memo.documentOf({ ...broken });
    expect(log).toHaveBeenCalledTimes(1);
  });

  it('keeps the documents of the given ids only', () => {
    const memo = createDocumentReader(() => undefined);
    const store = ['a', 'b', 'c'].map((id) => ({ id, contentAsJsonString: text(id) }));
    store.forEach((record) => memo.documentOf(record));
    memo.retain(store.map((record) => record.id));
    expect(memo.size()).toBe(3);
    const deleted = store.splice(0, 2);
    memo.retain(store.map((record) => record.id));
    expect(memo.size()).toBe(1);
    const parse = vi.spyOn(JSON, 'parse');
    expect(memo.documentOf(store[0]!)).toEqual(JSON.parse(text('c')));
    expect(parse).toHaveBeenCalledTimes(1);
    // A record that comes back is parsed again and answers its own document.
    expect(memo.documentOf(deleted[0]!)).toEqual(JSON.parse(text('a')));
    expect(parse).toHaveBeenCalledTimes(3);
    parse.mockRestore();
    memo.retain([]);
    expect(memo.size()).toBe(0);
  });
});
