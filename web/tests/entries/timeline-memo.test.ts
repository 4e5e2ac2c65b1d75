import { describe, expect, it } from 'vitest';
import { computed, nextTick, reactive } from 'vue';
import { newestEntries, newestEntry, useNewestEntries, type EntryLike } from '../../core/layout/unread';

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
