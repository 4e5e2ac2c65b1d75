import { describe, expect, it } from 'vitest';
import {
  futureTasks,
  openTasksByStatus,
  previousDailyUpdate,
  previousTasks,
  randomId,
  readDayList,
  suggestionContext,
  todayList,
} from '../../tasks/model/day-tasks';
import type { TaskRecord } from '../../tasks/model/task';
import { stamp } from './helpers';

const ME = 'me';
const task = (id: string, status: string, updated: number, extra: Partial<TaskRecord> = {}): TaskRecord => ({
  id,
  title: `Task ${id}`,
  ownerId: ME,
  updatedAt: stamp(updated),
  properties: { WORK: { status: { value: { id: status, category: 'Active' } }, assignee: { value: [ME] } } },
  ...extra,
});
const update = (id: string, created: number, tasks: Array<{ id: string; status: string }> = []) => ({
  id,
  createdAt: stamp(created),
  attributes: { daily: { type: 'today', tasks } },
});

const store = [
  task('p1', 'IN_PROGRESS', 10),
  task('p2', 'IN_PROGRESS', 30),
  task('t1', 'TODO', 5),
  task('t2', 'TODO', 50),
  task('b1', 'BACKLOG', 1),
  task('c1', 'COMPLETED', 2),
  task('other', 'TODO', 99, {
    properties: { WORK: { status: { value: { id: 'TODO', category: 'Active' } }, assignee: { value: ['someone'] } } },
  }),
];

describe("the day's task lists", () => {
  it.each([
    ['no day list', [], ['p2', 'p1'], ['t2', 't1', 'b1']],
    // A stored pair takes the store's live status: t1 is listed as TODO even if stored as BACKLOG.
    [
      't1 and an unknown id in the day',
      [
        { id: 't1', status: 'BACKLOG' },
        { id: 'gone', status: 'TODO' },
      ],
      ['p2', 'p1', 't1', 'gone'],
      ['t2', 'b1'],
    ],
    // An in-progress task already in the day list appears once, where the in-progress part puts it.
    ['p1 in the day list', [{ id: 'p1', status: 'TODO' }], ['p2', 'p1'], ['t2', 't1', 'b1']],
  ])('%s', (_label, pairs, expectedToday, expectedFuture) => {
    const dayList = readDayList(update('e', 100, pairs), store);
    const groups = openTasksByStatus(store, dayList, ME);
    const today = todayList(groups, dayList, store);
    expect(today.map((item) => item.id)).toEqual(expectedToday);
    expect(futureTasks(groups).map((item) => item.id)).toEqual(expectedFuture);
    if (pairs.length > 0 && pairs[0]!.id === 't1') {
      expect(today.find((item) => item.id === 't1')!.status).toBe('TODO');
      // The store lacks it: the pair itself stands in for the document.
      expect(today.find((item) => item.id === 'gone')!.document).toEqual({ id: 'gone', status: 'TODO' });
    }
    if (pairs.length > 0 && pairs[0]!.id === 'p1') {
      expect(today.find((item) => item.id === 'p1')!.status).toBe('IN_PROGRESS');
    }
  });

  it.each([
    ['the closest earlier update, not the entry itself', update('e', 300), ['u2'], 'u2'],
    ['before now when the entry has no time', { id: 'e' }, ['u3'], 'u3'],
    ['none when nothing is earlier', update('e', 50), [], undefined],
  ])('previous update: %s', (_label, entry, _unused, expected) => {
    const mine = [update('u3', 400), update('u2', 250), update('e', 300), update('u1', 100)];
    expect(previousDailyUpdate(mine, entry, new Date(500_000))?.id).toBe(expected);
  });

  it("offers yesterday's tasks that are not in the day list", () => {
    const previous = update('u', 1, [
      { id: 't1', status: 'TODO' },
      { id: 't2', status: 'TODO' },
    ]);
    expect(previousTasks(previous, [{ id: 't1', status: 'TODO' }])).toEqual([{ id: 't2', status: 'TODO' }]);
    expect(previousTasks(undefined, [])).toEqual([]);
  });

  it('builds the two context messages with squeezed blanks', () => {
    const today = todayList(
      new Map(),
      [{ id: 't1', status: 'TODO' }],
      [task('t1', 'TODO', 1, { title: 'Ship  the\nbuild' })],
    );
    const planned = [
      task('t1', 'TODO', 1, { title: 'Ship  the\nbuild' }),
      task('x', 'BACKLOG', 1, { title: 'Plan Q3' }),
      task('y', 'COMPLETED', 1),
      task('z', 'CANCELED', 1),
      task('n', 'TODO', 1, { title: 'No status', properties: {} }),
      task('o', 'TODO', 1, { ownerId: 'someone' }),
    ];
    expect(suggestionContext(today, planned, ME)).toEqual([
      {
        role: 'user',
        content:
          "Today I will work on following tasks: Ship the build (status=TODO) . Don't duplicate these tasks in your suggestions.",
      },
      {
        role: 'user',
        content:
          'I have following tasks planned for next days: Plan Q3 (status=BACKLOG), No status (status=N/A). If you you find match in those tasks please use exactly same title. But always firstly try to suggest new relevant tasks.',
      },
    ]);
  });

  it('draws trigger ids of ten letters and digits', () => {
    expect(randomId()).toMatch(/^[0-9a-zA-Z]{10}$/);
    expect(randomId(10, () => 0.999999)).toBe('ZZZZZZZZZZ');
  });
});
