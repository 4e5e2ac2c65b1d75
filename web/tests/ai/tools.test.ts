// The AI tools' own logic: the entries filter over local days, the daily update's title, the entry
// summary handed to the model, the reader address, and the interactive tool's waiting record.
// Runs in Pacific/Kiritimati (UTC+14), so a local day never matches the UTC day.
import { describe, expect, it } from 'vitest';
import {
  entriesFilter,
  mapWidgetResultToValidEntry,
  todayEntryTitle,
  type EntrySummary,
} from '../../ai/tools/entry-summary';
import { useInteractiveTools } from '../../ai/tools/interactive';
import { AiToolName, AVAILABLE_TOOLS } from '../../ai/tools/names';
import { dayAfter, readerAddress } from '../../ai/tools/useAITools';
import type { Widget } from '../../core/store/types';

// 12:00 UTC on 7 May is 02:00 on 8 May in Kiritimati; that local day starts at 10:00 UTC on 7 May.
const NOW = new Date('2025-05-07T12:00:00.000Z');
const DAY_START = 1746612000; // 2025-05-08 00:00 local
const DAY_END = 1746698399; // 2025-05-08 23:59:59.999 local, in whole seconds

describe('getEntries filter', () => {
  const bounds = (from: number, to: number) => `createdAt._seconds:>=${from} && createdAt._seconds:<=${to}`;
  it.each([
    ['today only', 0, 'all', 'team', bounds(DAY_START, DAY_END)],
    ['seven days back and today', -7, 'all', 'team', bounds(DAY_START - 7 * 86400, DAY_END)],
    ['three days ahead', 3, 'all', 'team', bounds(DAY_START, DAY_END + 3 * 86400)],
    ['daily updates only', 0, 'today', 'team', `${bounds(DAY_START, DAY_END)} && attributes.daily.type:=today`],
    ['the user only', -1, 'all', 'user', `${bounds(DAY_START - 86400, DAY_END)} && ownerId:=uid-ada`],
    [
      'daily updates of the user',
      0,
      'today',
      'user',
      `${bounds(DAY_START, DAY_END)} && attributes.daily.type:=today && ownerId:=uid-ada`,
    ],
  ])('%s', (_name, daysRange, entryType, scope, expected) => {
    expect(entriesFilter({ daysRange, entryType, scope, uid: 'uid-ada' }, NOW)).toBe(expected);
  });
});

describe('createTodayEntry title', () => {
  it.each([
    ['Ada Lovelace', '2025-05-07T08:00:00.000Z', 'Ada - May 07, 2025'],
    // 20:00 UTC on 7 May is already 8 May here.
    ['Ada Lovelace', '2025-05-07T20:00:00.000Z', 'Ada - May 08, 2025'],
    ['  Grace   Hopper ', '2025-01-31T00:00:00.000Z', 'Grace - January 31, 2025'],
    [null, '2025-12-01T00:00:00.000Z', ' - December 01, 2025'],
  ])('%s on %s', (name, date, title) => {
    expect(todayEntryTitle(name, date)).toBe(title);
  });
});

describe('mapWidgetResultToValidEntry', () => {
  const created = { _seconds: 1746612000, _nanoseconds: 0 };
  const updated = { _seconds: 1746700000, _nanoseconds: 0 };
  const task = (status?: unknown): Widget =>
    ({ id: 't1', title: 'Ship', createdAt: created, properties: { WORK: { status } } }) as Widget;
  const cases: Array<[string, Widget, 'default' | 'task', Partial<EntrySummary>]> = [
    [
      'a full entry',
      {
        id: 'e1',
        title: 'Standup',
        contentAsString: 'Did things',
        ownerId: 'uid-ada',
        createdAt: created,
        updatedAt: updated,
        attributes: { daily: { type: 'today' } },
      } as Widget,
      'default',
      {
        id: 'e1',
        title: 'Standup',
        text: 'Did things',
        ownerUid: 'uid-ada',
        createdAt: '2025-05-07T10:00:00.000Z',
        updatedAt: '2025-05-08T10:26:40.000Z',
        type: 'today',
      },
    ],
    [
      'missing fields',
      { id: '', title: '', createdAt: created } as Widget,
      'default',
      {
        id: 'Unknown',
        title: 'Unknown',
        text: '',
        ownerUid: '',
        createdAt: '2025-05-07T10:00:00.000Z',
        updatedAt: '2025-05-07T10:00:00.000Z',
      },
    ],
    [
      'a task with its status',
      task({ value: { id: 'IN_PROGRESS', category: 'Active' } }),
      'task',
      { status: 'IN_PROGRESS' },
    ],
    ['a task without status', task(undefined), 'task', { status: 'Unknown' }],
  ];
  it.each(cases)('%s', (_name, widget, mode, expected) => {
    const summary = mapWidgetResultToValidEntry(widget, mode);
    expect(summary).toMatchObject(expected);
    if (!('type' in expected)) expect(summary).not.toHaveProperty('type');
    if (mode === 'default') expect(summary).not.toHaveProperty('status');
  });
});

describe('fetchWebContent address', () => {
  const reader = 'http://127.0.0.1:9400/reader';
  const engine = 'http://127.0.0.1:9400';
  it('reads an absolute address through the reader', () => {
    expect(readerAddress('http://127.0.0.1:9400/pages/weather', reader, engine)).toBe(
      `${reader}/http://127.0.0.1:9400/pages/weather`,
    );
  });
  it('turns plain text into a search', () => {
    expect(readerAddress('weather in Paris', reader, engine)).toBe(`${reader}/${engine}/search?q=weather%20in%20Paris`);
  });
  it.each(['file:///etc/passwd', 'javascript:alert(1)', 'data:text/html,hi'])('refuses %s', (url) => {
    expect(() => readerAddress(url, reader, engine)).toThrow('Only http and https');
  });
  it('fails without a configured reader', () => {
    expect(() => readerAddress('weather', '', engine)).toThrow('No page reader');
  });
});

describe('calendar window', () => {
  it.each([
    ['2025-05-07', '2025-05-08'],
    ['2025-12-31', '2026-01-01'],
    ['2024-02-28', '2024-02-29'],
  ])('a window from %s ends on %s', (start, end) => expect(dayAfter(start)).toBe(end));
});

describe('tool definitions', () => {
  it('names each defined tool after its key and leaves the service tools undefined', () => {
    for (const [name, definition] of Object.entries(AVAILABLE_TOOLS)) {
      expect((definition as { function: { name: string } }).function.name).toBe(name);
    }
    for (const name of [AiToolName.GET_USER_ENTRIES, AiToolName.GET_TEAM_ENTRIES]) {
      expect(AVAILABLE_TOOLS).not.toHaveProperty(name);
    }
  });
});

describe('interactive tool lifecycle', () => {
  const NAME = AiToolName.SELECT_ACTIVE_TASKS;
  function start() {
    const tools = useInteractiveTools();
    tools.interactiveToolInitializer(NAME);
    const answer = tools.awaitAnswer(NAME);
    tools.interactiveToolPromiseSetter(NAME, answer);
    return { tools, answer, record: () => tools.interactiveToolContext.value[NAME] };
  }

  it('waits while awaiting, then confirm hands the answer over once', async () => {
    const { tools, answer, record } = start();
    expect(record().awaiting).toBe(true);
    await tools.interactiveToolResolver(NAME, [{ id: 't1' }]);
    await expect(answer).resolves.toEqual([{ id: 't1' }]);
    // The finisher took the response: the record is idle again.
    expect(record()).toMatchObject({ awaiting: false, response: null });
    expect(tools.interactiveToolFinisher(NAME)).toBeNull();
  });

  it('cancel answers with an empty list', async () => {
    const { tools, answer } = start();
    await tools.interactiveToolResolver(NAME, []);
    await expect(answer).resolves.toEqual([]);
  });

  it('the resolver returns only after the waiting tool has its answer', async () => {
    const { tools, answer } = start();
    let answered = false;
    void answer.then(() => (answered = true));
    await tools.interactiveToolResolver(NAME, ['x']);
    expect(answered).toBe(true);
  });

  it('refresh ends a waiting tool with no answer and leaves every tool idle', async () => {
    const { tools, answer, record } = start();
    await tools.interactiveToolRefresher();
    await expect(answer).resolves.toBeNull();
    expect(record()).toMatchObject({ awaiting: false, response: null });
  });

  it('a tool still waits while nobody answered', async () => {
    const { tools, answer } = start();
    const state = await Promise.race([answer.then(() => 'answered'), Promise.resolve('waiting')]);
    expect(state).toBe('waiting');
    await tools.interactiveToolResolver(NAME, []);
  });
});
