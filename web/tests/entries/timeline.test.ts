import { describe, expect, it } from 'vitest';
import { nextTick, ref } from 'vue';
import { useDayReveal } from '../../entries/composables/day-reveal';
import {
  byAuthorThenNewest,
  channelEntries,
  groupByDay,
  initialDayCount,
  matchesNotesFilters,
  plainTextOf,
  withPostPlainText,
  revealedDays,
  teamPriorities,
  visibleChipCount,
  type DayGroup,
} from '../../entries/model/timeline';
import type { EntryWidget } from '../../entries/model/widget';
import { readEntry } from '../../core/model/records';

// Local noon of the given day (the suite runs far from UTC), as a service timestamp.
const at = (year: number, month: number, day: number, hour = 12, minute = 0) => ({
  _seconds: Math.floor(new Date(year, month - 1, day, hour, minute).getTime() / 1000),
  _nanoseconds: 0,
});

const entry = (id: string, fields: Partial<EntryWidget> = {}): EntryWidget => ({ id, ...fields });

describe('channel filter', () => {
  const entries = [
    entry('today', { attributes: { label: 'daily-update', daily: { type: 'today' } } }),
    entry('today-unlabelled', { attributes: { daily: { type: 'today' } } }),
    entry('plain'),
    entry('loose-note', { attributes: { daily: { type: 'note' } } }),
    entry('design', { attributes: { label: 'design', daily: { type: 'note' } } }),
    entry('design-today', { attributes: { label: 'design', daily: { type: 'today' } } }),
  ];
  it.each([
    ['daily-update', ['today', 'today-unlabelled', 'design-today']],
    ['__uncategorized', ['plain', 'loose-note']],
    ['design', ['design', 'design-today']],
    ['private-meeting-notes', []],
  ])('%s takes %j', (channel, ids) => {
    expect(channelEntries(entries, channel).map((e) => e.id)).toEqual(ids);
  });
});

// 40 entries over 10 days, four a day, newest first as the store lists them.
const FORTY = Array.from({ length: 40 }, (_, index) =>
  entry(`e${index}`, {
    createdAt: at(2026, 3, 20 - Math.floor(index / 4), 18 - (index % 4)),
    ownerId: `u${index % 3}`,
  }),
);

describe('day groups and reveal', () => {
  it('groups by local day "MMMM D, YYYY", newest first inside a day, across midnight in local time', () => {
    const groups = groupByDay([
      entry('late', { createdAt: at(2026, 1, 5, 23, 59) }),
      entry('early', { createdAt: at(2026, 1, 6, 0, 30) }),
      entry('noon', { createdAt: at(2026, 1, 5, 12) }),
    ]);
    expect(groups.map((g) => [g.day, g.records.map((r) => r.id)])).toEqual([
      ['January 5, 2026', ['late', 'noon']],
      ['January 6, 2026', ['early']],
    ]);
  });

  it.each([
    // records per day in order of first occurrence → days first shown
    [[4, 4, 4, 4, 4, 4, 4, 4, 4, 4], 4],
    [[15, 1], 1],
    [[14, 1, 1], 2],
    [[3, 2], 2],
    [[], 0],
  ])('with days of %j the first reveal shows %i days', (sizes, days) => {
    const groups = sizes.map((size, index) => ({ day: `d${index}`, newest: index, records: Array(size).fill(0) }));
    expect(initialDayCount(groups)).toBe(days);
  });

  it('reveals whole days until at least 15 records, one more per step, and shows the revealed days newest first', () => {
    const groups = ref(groupByDay(FORTY));
    const reveal = useDayReveal(groups);
    const shownDays = () => reveal.shown.value.map((g) => g.day);
    expect(shownDays()).toEqual(['March 20, 2026', 'March 19, 2026', 'March 18, 2026', 'March 17, 2026']);
    expect(reveal.shown.value.flatMap((g) => g.records).length).toBe(16);
    expect(reveal.revealMore()).toBe(true);
    expect(shownDays().at(-1)).toBe('March 16, 2026');
    for (let step = 0; step < 5; step += 1) reveal.revealMore();
    expect(reveal.revealMore()).toBe(false);
    expect(shownDays()).toHaveLength(10);
  });

  it('the scroll brings one day at a time: a request while a day comes in waits for its rows', () => {
    const groups = ref(groupByDay(FORTY));
    const reveal = useDayReveal(groups);
    const before = reveal.shown.value.length;
    const last = () => reveal.shown.value.at(-1)!.day;
    reveal.askMore();
    const coming = last();
    expect(reveal.shown.value).toHaveLength(before + 1);
    expect(reveal.grownDays.has(coming)).toBe(true);
    // Asked twice more while it mounts: one day is owed, not two.
    reveal.askMore();
    reveal.askMore();
    expect(reveal.shown.value).toHaveLength(before + 1);
    // Another day telling it is shown changes nothing.
    reveal.dayShown(reveal.shown.value[0]!.day);
    expect(reveal.shown.value).toHaveLength(before + 1);
    reveal.dayShown(coming);
    expect(reveal.shown.value).toHaveLength(before + 2);
    expect(reveal.grownDays.has(last())).toBe(true);
    // Nothing was asked while that one came in.
    reveal.dayShown(last());
    expect(reveal.shown.value).toHaveLength(before + 2);
  });

  it('revealed days show newest first even when an older day occurs first', () => {
    const groups: DayGroup<string>[] = [
      { day: 'old', newest: 1, records: ['a'] },
      { day: 'new', newest: 5, records: ['b'] },
    ];
    expect(revealedDays(groups, 2).map((g) => g.day)).toEqual(['new', 'old']);
  });

  it('the notes timeline starts again from the three newest days when the grouping changes; My Day keeps its days', async () => {
    const filtered = ref(FORTY);
    const groups = ref(groupByDay(filtered.value));
    const notes = useDayReveal(groups, { resetOnChange: true });
    const myDayGroups = ref(groupByDay(filtered.value));
    const myDay = useDayReveal(myDayGroups);
    notes.revealMore();
    myDay.revealMore();
    expect(notes.shown.value).toHaveLength(5);
    // A filter that leaves one author, then cleared again.
    groups.value = groupByDay(FORTY.filter((e) => e.ownerId === 'u1'));
    myDayGroups.value = groupByDay(FORTY.slice(0));
    await nextTick();
    expect(notes.shown.value).toHaveLength(3);
    expect(myDay.shown.value).toHaveLength(5);
    groups.value = groupByDay(FORTY);
    await nextTick();
    expect(notes.shown.value.map((g) => g.day)).toEqual(['March 20, 2026', 'March 19, 2026', 'March 18, 2026']);
  });

  it('days that arrive after an empty start get the first reveal, not the reset', async () => {
    const groups = ref<DayGroup<EntryWidget>[]>([]);
    const notes = useDayReveal(groups, { resetOnChange: true });
    groups.value = groupByDay(FORTY);
    await nextTick();
    expect(notes.shown.value).toHaveLength(4);
  });
});

describe('team priorities', () => {
  const now = new Date(2026, 2, 20, 9, 0);
  const today = (id: string, ownerId: string, createdAt: ReturnType<typeof at>, tasks: Array<[string, string]>) =>
    entry(id, {
      ownerId,
      createdAt,
      attributes: { daily: { type: 'today', tasks: tasks.map(([i, status]) => ({ id: i, status })) } },
    });
  it("takes other members' updates of today (local day, 00:30 included, 23:59 yesterday not), by status", () => {
    const entries = [
      today('mine', 'me', at(2026, 3, 20, 8), [['m1', 'IN_PROGRESS']]),
      today('early', 'ann', at(2026, 3, 20, 0, 30), [
        ['a1', 'COMPLETED'],
        ['a2', 'TODO'],
      ]),
      today('yesterday', 'bob', at(2026, 3, 19, 23, 59), [['b1', 'IN_PROGRESS']]),
      today('later', 'cid', at(2026, 3, 20, 8, 45), [
        ['c1', 'IN_PROGRESS'],
        ['c2', 'TODO'],
      ]),
      entry('note', {
        ownerId: 'dan',
        createdAt: at(2026, 3, 20, 7),
        attributes: { daily: { type: 'note', tasks: [{ id: 'd1', status: 'TODO' }] } },
      }),
    ];
    expect(teamPriorities(entries, 'me', now).map((task) => task.id)).toEqual(['c1', 'a2', 'c2', 'a1']);
  });
});

describe('notes filters', () => {
  const entries = [
    entry('a', { ownerId: 'p', attributes: { label: 'x' } }),
    entry('b', { ownerId: 'q', attributes: { label: 'x' } }),
    entry('c', { ownerId: 'p', attributes: { label: 'y' } }),
    entry('d', { ownerId: 'p' }),
  ];
  it.each([
    [{ labels: [], people: [] }, ['a', 'b', 'c', 'd']],
    [{ labels: [{ id: 'x' }], people: [] }, ['a', 'b']],
    [{ labels: [], people: ['p'] }, ['a', 'c', 'd']],
    [{ labels: [{ id: 'x' }], people: ['p'] }, ['a']],
    [{ labels: [{ id: 'x' }, { id: 'y' }], people: ['q'] }, ['b']],
  ])('%j keeps %j', (filters, ids) => {
    expect(entries.filter((e) => matchesNotesFilters(e, filters)).map((e) => e.id)).toEqual(ids);
  });

  it('orders a day by author, then newest first', () => {
    const day = [
      entry('p-old', { ownerId: 'p', createdAt: at(2026, 1, 1, 8) }),
      entry('q', { ownerId: 'q', createdAt: at(2026, 1, 1, 9) }),
      entry('p-new', { ownerId: 'p', createdAt: at(2026, 1, 1, 10) }),
    ];
    expect(groupByDay(day, byAuthorThenNewest)[0]!.records.map((e) => e.id)).toEqual(['p-new', 'p-old', 'q']);
  });
});

describe('filter chips', () => {
  it.each([
    // names, container width, narrow window → chips shown
    [['Design', 'Marketing'], 1000, false, 2], // 118 + 145
    [['Design', 'Marketing'], 263, false, 2],
    [['Design', 'Marketing'], 262, false, 1],
    [['Design', 'Marketing'], 263, true, 1], // 142 + 181 on a narrow window
    [['A very long channel name that never fits'], 100, false, 1],
    [['A very long channel name', 'Second'], 100, false, 1],
    [Array(10).fill('Engineering notes'), 700, false, 3], // each 217 px
    [[], 500, false, 0],
  ])('%j in %i px (narrow %s) shows %i', (names, width, narrow, count) => {
    expect(visibleChipCount(names, width, narrow)).toBe(count);
  });
});

describe('post page records', () => {
  it.each([
    [{ type: 'text', text: 'hi' }, 'hi'],
    [
      {
        type: 'doc',
        content: [
          { type: 'paragraph', content: [{ type: 'text', text: 'a' }] },
          { type: 'paragraph', content: [{ type: 'text', text: 'b' }] },
        ],
      },
      'a\nb',
    ],
    [
      {
        type: 'text',
        text: 'top',
        content: [
          { type: 'text', text: 'x' },
          { type: 'text', text: 'y' },
        ],
      },
      'topx\ny',
    ],
    [{ type: 'text', content: [{ type: 'text', text: 'x' }] }, '\nx'],
    [{ type: 'paragraph' }, ''],
    [null, ''],
  ])('plain text of %j is %j', (node, text) => {
    expect(plainTextOf(node)).toBe(text);
  });

  it('serialises the content, counts a missing one as an empty document and one that is not JSON as empty', () => {
    const doc = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'hello' }] }] };
    const post = (fields: Record<string, unknown>, id: string) => withPostPlainText(readEntry({ ...fields, id })!);
    expect(post({ content: doc }, 'p1')).toMatchObject({
      id: 'p1',
      contentAsJsonString: JSON.stringify(doc),
      contentAsString: 'hello',
    });
    expect(post({}, 'p2').contentAsJsonString).toBe('{}');
    expect(post({ contentAsJsonString: JSON.stringify(doc) }, 'p4')).toMatchObject({
      contentAsJsonString: JSON.stringify(doc),
      contentAsString: 'hello',
    });
    expect(post({ content: 'not json' }, 'p3').contentAsString).toBe('');
  });
});
