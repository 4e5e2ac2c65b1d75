import { mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import EmojiPanelSuspense from '../../entries/reactions/EmojiPanelSuspense.vue';
import { buildCatalogue, CATEGORIES, pickEmojis } from '../../entries/reactions/catalogue';
import { EMOTICONS, emoticonEmojis } from '../../entries/reactions/emoticons';
import { reactionChips, reactionTooltip } from '../../entries/reactions/tooltip';
import {
  BATCH_DELAY_MS,
  FETCH_FAILED,
  cancelReactionBatchForTests,
  useReactionDepsForTests,
  useReactions,
} from '../../entries/reactions/useReactions';

const NAMES: Record<string, string> = {
  me: 'Me Myself',
  a: 'Ada Lovelace',
  b: 'Bob Stone',
  c: 'Cy Young',
  d: 'Di Prince',
  e: 'Ed Wood',
  f: 'Fay Ray',
  g: 'Gus Grant',
  h: 'Hal Berg',
};
const name = (uid: string) => NAMES[uid] ?? '';

describe('reaction tooltip', () => {
  it.each([
    [['me'], 'You reacted with 👍'],
    [['a'], 'Ada reacted with 👍'],
    [['a', 'me'], 'Ada and You reacted with 👍'],
    [['a', 'b', 'c'], 'Ada, Bob, and Cy reacted with 👍'],
    [['a', 'b', 'c', 'd', 'e', 'f'], 'Ada, Bob, Cy, Di, Ed, and Fay reacted with 👍'],
    [['a', 'b', 'c', 'd', 'e', 'f', 'g'], 'Ada, Bob, Cy, Di, Ed, Fay, and 1 more reacted with 👍'],
    [['me', 'a', 'b', 'c', 'd', 'e', 'f', 'g'], 'You, Ada, Bob, Cy, Di, Ed, and 2 more reacted with 👍'],
  ])('%j', (uids, text) => {
    expect(reactionTooltip(uids, '👍', 'me', name)).toBe(text);
  });

  it("makes one chip per emoji with users, sorted by the emoji, marking the user's own", () => {
    expect(reactionChips({ '😂': ['a'], '👍': ['me', 'b'], '🙂': [] }, 'me')).toEqual([
      { emoji: '👍', uids: ['me', 'b'], mine: true },
      { emoji: '😂', uids: ['a'], mine: false },
    ]);
  });
});

describe('emoticon shortcuts and the picker list', () => {
  it.each([
    [
      [')', ']', '}', '-)', '-]', '-}'],
      ['🙂', '🙃', '☺️', '😊'],
    ],
    [
      ['(', '[', '{', '-(', '-[', '-{'],
      ['🙁', '☹️', '😞', '😟', '😣', '😖'],
    ],
    [
      ['D', '-D'],
      ['😀', '😃', '😄', '😁', '😆'],
    ],
    [
      ['P', '-P'],
      ['😛', '😝', '😜', '🤪'],
    ],
    [
      ['O', '-O'],
      ['😮', '😯', '😲'],
    ],
    [
      ['3', '-3'],
      ['😺', '😸', '🐱'],
    ],
    [
      ['*', '-*'],
      ['😗', '😙', '😚', '😘', '😍'],
    ],
    [
      ['’)', "')"],
      ['🥲', '😂', '🤣'],
    ],
    [
      ['’(', "'("],
      ['😢', '😭'],
    ],
    [
      ['/', '\\', '-/', '-\\'],
      ['😕', '🤨'],
    ],
    [
      ['|', '-|'],
      ['😐', '😑'],
    ],
  ])('%j', (texts, emojis) => {
    for (const text of texts) expect(emoticonEmojis(text)).toEqual(emojis);
  });

  it('knows exactly the listed shortcuts', () => {
    expect(EMOTICONS.size).toBe(32);
    expect(emoticonEmojis('x')).toBeNull();
  });

  const catalogue = buildCatalogue(
    [
      {
        name: 'Smileys & Emotion',
        emojis: [{ emoji: '🙂', slug: 'slightly_smiling_face', name: 'slightly smiling face' }],
      },
      { name: 'People & Body', emojis: [{ emoji: '👍', slug: 'thumbs_up', name: 'thumbs up' }] },
      { name: 'Animals & Nature', emojis: [{ emoji: '🐱', slug: 'cat_face', name: 'cat face' }] },
    ],
    { '🐱': ['cat_face', 'pet', 'kitten'] },
  );
  const category = (name: string) => CATEGORIES.find((entry) => entry.name === name)!;

  it.each([
    ['all emojis under "All"', '', 'All', ['🙂', '👍', '🐱']],
    ['both groups under "Smileys & People"', '', 'Smileys & People', ['🙂', '👍']],
    ['one group under its category', '', 'Animals & Nature', ['🐱']],
    ['keywords containing the query, case-insensitive, in every group', 'KITT', null, ['🐱']],
    ['the emoticon list for a shortcut', '-)', null, ['🙂', '🙃', '☺️', '😊']],
    ['nothing for a query without a match', 'zzqx', null, []],
  ])('lists %s', (_name, query, categoryName, expected) => {
    const chosen = categoryName ? category(categoryName) : null;
    expect(pickEmojis(catalogue, query, chosen).map((entry) => entry.emoji)).toEqual(expected);
  });
});

describe('reaction batches', () => {
  let calls: Array<Record<string, unknown>>;
  let toasts: string[];
  let reply: (payload: Record<string, unknown>) => unknown;

  beforeEach(() => {
    vi.useFakeTimers();
    calls = [];
    toasts = [];
    reply = (payload) =>
      Object.fromEntries(
        ((payload.resourceIds as string[]) ?? []).map((id) => [
          id,
          { reactions: { '👍': [`${payload.resourceType}`] } },
        ]),
      );
    useReactionDepsForTests({
      client: async () => ({
        call: async (_name, data) => {
          calls.push(data);
          return { data: reply(data) };
        },
      }),
      toast: (message) => toasts.push(message),
    });
  });
  afterEach(() => {
    cancelReactionBatchForTests();
    useReactionDepsForTests(null);
    vi.useRealTimers();
  });

  it('gathers twenty entries appearing together into one request 250 ms after the last', async () => {
    const { fetchReactions, reactions } = useReactions();
    for (let index = 0; index < 20; index += 1)
      void fetchReactions({ resourceIds: [`w${index}`], resourceType: 'widget' });
    await vi.advanceTimersByTimeAsync(BATCH_DELAY_MS - 1);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ actionType: 'FETCH_REACTIONS', resourceType: 'widget', reactionType: 'emoji' });
    expect(calls[0]!.resourceIds).toHaveLength(20);
    expect(Object.keys(reactions.value)).toHaveLength(20);
  });

  it('keeps one queue per kind, so entry and comment panels in the same 250 ms do not mix kinds', async () => {
    const { fetchReactions, reactions } = useReactions();
    void fetchReactions({ resourceIds: ['w1', 'w2'], resourceType: 'widget' });
    void fetchReactions({ resourceIds: ['c1'], resourceType: 'comment', mappedResourceType: 'widget' });
    void fetchReactions({ resourceIds: ['w3'], resourceType: 'widget' });
    await vi.advanceTimersByTimeAsync(BATCH_DELAY_MS);
    const byKind = Object.fromEntries(calls.map((call) => [call.resourceType as string, call]));
    expect(calls).toHaveLength(2);
    expect(byKind.widget).toMatchObject({ resourceIds: ['w1', 'w2', 'w3'], mappedResourceType: null });
    expect(byKind.comment).toMatchObject({ resourceIds: ['c1'], mappedResourceType: 'widget' });
    expect(reactions.value.c1?.reactions).toEqual({ '👍': ['comment'] });
  });

  it('refreshes every cached id with its own kind and replaces the cache', async () => {
    const { fetchReactions, refreshReactions, reactions } = useReactions();
    void fetchReactions({ resourceIds: ['w1'], resourceType: 'widget' });
    void fetchReactions({ resourceIds: ['c1'], resourceType: 'comment', mappedResourceType: 'widget' });
    await vi.advanceTimersByTimeAsync(BATCH_DELAY_MS);
    reactions.value = { ...reactions.value, stale: { reactions: {} } };
    calls = [];
    reply = (payload) =>
      Object.fromEntries(
        ((payload.resourceIds as string[]) ?? [])
          .filter((id) => id !== 'stale')
          .map((id) => [id, { reactions: { '🎉': [id] } }]),
      );
    await refreshReactions();
    const kinds = calls.map((call) => [call.resourceType, [...(call.resourceIds as string[])].sort()]);
    expect(kinds).toEqual(
      expect.arrayContaining([
        ['comment', ['c1']],
        ['widget', ['stale', 'w1']],
      ]),
    );
    expect(calls).toHaveLength(2);
    expect(reactions.value).toEqual({ w1: { reactions: { '🎉': ['w1'] } }, c1: { reactions: { '🎉': ['c1'] } } });
  });

  it('keeps a sleeping panel still and unloaded; awake, its skeleton pulses until the batch brings it', async () => {
    const panel = mount(EmojiPanelSuspense, { props: { resourceId: 'w9', isSleeping: true } });
    const skeleton = () => panel.find('[data-testid="emoji-panel-skeleton"]');
    await vi.advanceTimersByTimeAsync(BATCH_DELAY_MS);
    expect(calls).toHaveLength(0);
    expect(skeleton().classes()).not.toContain('animate-pulse');
    await panel.setProps({ isSleeping: false });
    expect(skeleton().classes()).toContain('animate-pulse');
    await vi.advanceTimersByTimeAsync(BATCH_DELAY_MS);
    expect(calls).toHaveLength(1);
    expect(calls[0]!.resourceIds).toEqual(['w9']);
    expect(skeleton().exists()).toBe(false);
    panel.unmount();
  });

  it('sends nothing to refresh an empty cache, and a failed load leaves the cache and says so', async () => {
    const { fetchReactions, refreshReactions, reactions } = useReactions();
    await refreshReactions();
    expect(calls).toHaveLength(0);
    reactions.value = { w1: { reactions: { '👍': ['a'] } } };
    reply = () => {
      throw new Error('offline');
    };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    void fetchReactions({ resourceIds: ['w2'] });
    await vi.advanceTimersByTimeAsync(BATCH_DELAY_MS);
    await refreshReactions();
    expect(toasts).toEqual([FETCH_FAILED, FETCH_FAILED]);
    expect(reactions.value).toEqual({ w1: { reactions: { '👍': ['a'] } } });
  });
});
