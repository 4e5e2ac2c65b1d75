import { describe, expect, it, vi } from 'vitest';
import { computed, nextTick, reactive } from 'vue';
import { parsedContentMemo, withParsedContent } from '../../entries/model/timeline';
import type { EntryWidget } from '../../entries/model/widget';
import { newestEntries, newestEntry, useNewestEntries, type EntryLike } from '../../shell/layout/unread';

const doc = (text: string) => JSON.stringify({ type: 'doc', content: [{ type: 'text', text }] });

describe('parsed content memo', () => {
  // Each step is one store state; the memo must answer what a fresh parse answers at every step.
  const steps: Array<[string, EntryWidget[]]> = [
    [
      'first load',
      [
        { id: 'a', contentAsJsonString: doc('one') },
        { id: 'b', contentAsJsonString: '{oops' },
        { id: 'c' },
        { id: null, contentAsJsonString: doc('no id') },
      ],
    ],
    [
      'a is edited',
      [
        { id: 'a', contentAsJsonString: doc('two') },
        { id: 'b', contentAsJsonString: '{oops' },
      ],
    ],
    [
      'b is mended, a unchanged, its title changed',
      [
        { id: 'a', title: 'renamed', contentAsJsonString: doc('two') },
        { id: 'b', contentAsJsonString: doc('fixed') },
      ],
    ],
    ['a is deleted', [{ id: 'b', contentAsJsonString: doc('fixed') }]],
    [
      'a comes back with its first text',
      [
        { id: 'a', contentAsJsonString: doc('one') },
        { id: 'b', contentAsJsonString: doc('fixed') },
      ],
    ],
  ];

  it('answers what a fresh parse answers through edits, deletes and returns', () => {
    const memo = parsedContentMemo(() => undefined);
    for (const [, entries] of steps) {
      const fresh = entries.map((entry) => withParsedContent(entry, () => undefined));
      expect(entries.map((entry) => memo(entry))).toEqual(fresh);
    }
  });

  it('parses an unchanged document once and still copies the entry', () => {
    const log = vi.fn();
    const memo = parsedContentMemo(log);
    const parse = vi.spyOn(JSON, 'parse');
    const entry = reactive<EntryWidget>({ id: 'a', title: 'old', contentAsJsonString: doc('one') });
    const first = memo(entry);
    entry.title = 'new';
    const second = memo(entry);
    expect(parse).toHaveBeenCalledTimes(1);
    expect(second.content).toBe(first.content);
    expect([first.title, second.title]).toEqual(['old', 'new']);
    entry.contentAsJsonString = doc('two');
    expect(memo(entry).content).toEqual(JSON.parse(doc('two')));
    parse.mockRestore();
    // A broken document is logged once, not at every store change.
    const broken = { id: 'b', contentAsJsonString: '{oops' };
    memo(broken);
    memo(broken);
    expect(log).toHaveBeenCalledTimes(1);
  });

  it("keeps the documents of the store's entries only", () => {
    const memo = parsedContentMemo(() => undefined);
    const store: EntryWidget[] = ['a', 'b', 'c'].map((id) => ({ id, contentAsJsonString: doc(id) }));
    store.forEach((entry) => memo(entry));
    // A filtered view parses a subset; retaining the whole store keeps what the view did not ask for.
    memo.retain(store);
    expect(memo.size()).toBe(3);
    const deleted = store.splice(0, 2);
    memo.retain(store);
    expect(memo.size()).toBe(1);
    const parse = vi.spyOn(JSON, 'parse');
    expect(memo(store[0]!).content).toEqual(JSON.parse(doc('c')));
    expect(parse).toHaveBeenCalledTimes(1);
    // An entry that comes back is parsed again and answers its own document.
    expect(memo(deleted[0]!).content).toEqual(JSON.parse(doc('a')));
    expect(parse).toHaveBeenCalledTimes(3);
    parse.mockRestore();
    memo.retain([]);
    expect(memo.size()).toBe(0);
  });
});

describe('newest entry per channel', () => {
  const e = (id: string, label?: string, type?: string): EntryLike & { id: string } => ({
    id,
    attributes: label === undefined && type === undefined ? undefined : { label, daily: type ? { type } : undefined },
  });
  const CHANNELS = ['daily-update', 'design', 'ops', '__uncategorized', 'none'];
  const cases: Array<[string, Array<EntryLike & { id: string }>]> = [
    ['empty', []],
    ['one channel', [e('1', 'design'), e('2', 'design')]],
    ['today entries under a label count for both', [e('1', 'design', 'today'), e('2', 'daily-update', 'today')]],
    ['a label named daily-update is not the today rule', [e('1', 'daily-update', 'note'), e('2', undefined, 'today')]],
    ['entries without attributes', [e('1'), e('2', 'ops'), e('3', undefined, 'today')]],
  ];
  it.each(cases)('%s: the index answers what the scan answers', (_name, entries) => {
    const index = newestEntries(entries);
    for (const channel of CHANNELS) expect(index.get(channel)?.id, channel).toBe(newestEntry(entries, channel)?.id);
  });

  it('follows additions, updates and deletes made in place on the store', async () => {
    const store = reactive({ posts: [e('1', 'design'), e('2', 'ops', 'today')] as Array<EntryLike & { id: string }> });
    const list = computed(() => store.posts);
    const index = useNewestEntries(list);
    const agree = () => {
      for (const channel of CHANNELS) {
        expect(index.value.get(channel)?.id, channel).toBe(newestEntry(store.posts, channel)?.id);
      }
    };
    agree();
    store.posts.unshift(e('3', 'ops'));
    await nextTick();
    agree();
    store.posts[0]!.attributes!.label = 'design';
    agree();
    store.posts.splice(0, 1);
    agree();
    store.posts = store.posts.filter((post) => post.id !== '2');
    agree();
    expect(index.value.get('daily-update')).toBeUndefined();
    expect(useNewestEntries(list)).toBe(index);
  });
});
