// The entry editor screen's rules: the daily-attribute merge, title tokens from the entry's day, the
// draft's write timing, which entries use the draft, attachments over the limit and the summary request.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  aiPanelStartsOpen,
  debouncedWriter,
  initialDocument,
  keepsSummary,
  mergeDailyAttributes,
  openingTitle,
  recordToSave,
  splitBySize,
  summaryMessages,
  taskPropertiesToSave,
  titleButtonText,
  titleDate,
  tooLargeMessage,
  usesDailyDraft,
} from '../../entries/model/entry-screen';
import { buildSaveRequest } from '../../entries/model/widget';
import type { TaskTag } from '../../core/model/records';

const fantastic = { label: 'Fantastic', emoji: '🥳', classList: 'a', classListButton: 'b' };
const good = { label: 'Good', emoji: '😊', classList: 'c', classListButton: 'd' };

describe('merge of daily attributes', () => {
  const current = { hours: 8, mood: fantastic, summary: 'old', tasks: [{ id: 't1', status: 'TODO' }] };
  it.each([
    ['hours 0 is never taken over', { hours: 0 }, { hours: 8 }],
    ['non-zero hours are', { hours: 5 }, { hours: 5 }],
    ['an empty mood is not', { mood: {} }, { mood: fantastic }],
    ['a mood is', { mood: good }, { mood: good }],
    ['an empty summary is not', { summary: '' }, { summary: 'old' }],
    ['an empty task list is not', { tasks: [] }, { tasks: current.tasks }],
    ['a task list is', { tasks: [{ id: 't2', status: 'DONE' }] }, { tasks: [{ id: 't2', status: 'DONE' }] }],
    ['null and undefined are not', { progress: null, type: undefined }, { hours: 8 }],
    ['a type and a progress are', { type: 'today', progress: 40 }, { type: 'today', progress: 40 }],
    ['other fields are ignored', { label: 'x' }, { hours: 8 }],
  ])('%s', (_name, incoming, expected) => {
    const merged = mergeDailyAttributes(current, incoming);
    expect(merged).toMatchObject(expected);
    expect(merged).not.toHaveProperty('label');
  });
  it('leaves the screen attributes it was given unchanged', () => {
    const copy = structuredClone(current);
    mergeDailyAttributes(current, { hours: 2 });
    expect(current).toEqual(copy);
  });
});

describe('title tokens', () => {
  it('take the day the entry is for, not today', () => {
    const now = new Date(2026, 11, 16);
    const august = new Date(2025, 7, 4);
    expect(openingTitle('{YYYY} Q{Q} {MMM} {DD} W{WW}{title}', august, now)).toBe('2025 Q3 Aug 04 W32');
    expect(openingTitle('{YYYY}-{Q}-{YYYY}', null, now)).toBe('2026-4-2026');
    expect(openingTitle(undefined, august, now)).toBe('');
  });
});

describe('title of a daily update when it is saved', () => {
  const may7 = new Date(2025, 4, 7, 9, 30);
  const opened = new Date(2025, 5, 20, 9, 0);
  const stored = { id: 'd1', createdAt: { _seconds: may7.getTime() / 1000, _nanoseconds: 0 } };
  // Saving again, as after "Save" and as from the note page, which passes no date.
  it.each([
    ['a saved update opened without a date', stored, null, 'Ada - May 07, 2025'],
    ['a saved update opened on a later day', stored, opened, 'Ada - May 07, 2025'],
    [
      'a saved update whose creation is ISO text',
      { id: 'd1', createdAt: may7.toISOString() },
      null,
      'Ada - May 07, 2025',
    ],
    ['a new update for a day', null, opened, 'Ada - June 20, 2025'],
    ['a new update without a date', null, null, 'Ada - Today'],
  ])('keeps the day of %s', (_name, saved, date, title) => {
    const request = buildSaveRequest({
      widget: saved as never,
      type: 'today',
      title: '',
      document: { type: 'doc' },
      date: titleDate(saved as never, date),
      displayName: 'Ada Lovelace',
      organizationId: 'org',
      workspaceId: null,
      label: null,
      taskProperties: null,
    } as never);
    expect(request.title).toBe(title);
    // Only a new entry names its creation day.
    expect('createdAt' in request).toBe(saved === null && date !== null);
  });
});

describe('the unsaved daily update', () => {
  afterEach(() => vi.useRealTimers());

  it('is written 300 ms after the last change, and at most 1000 ms after the first pending one', () => {
    vi.useFakeTimers();
    const writes: Array<[number, string]> = [];
    const start = Date.now();
    const write = debouncedWriter((value: string) => writes.push([Date.now() - start, value]), 300, 1000);
    write('a');
    vi.advanceTimersByTime(299);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual([[300, 'a']]);
    // Typing every 200 ms never lets 300 ms pass; the longest wait still writes.
    for (let step = 0; step < 7; step += 1) {
      write(`b${step}`);
      vi.advanceTimersByTime(200);
    }
    expect(writes).toEqual([
      [300, 'a'],
      [1300, 'b4'],
    ]);
    vi.advanceTimersByTime(300);
    expect(writes.at(-1)).toEqual([1800, 'b6']);
    write('c');
    write.cancel();
    vi.advanceTimersByTime(2000);
    expect(writes).toHaveLength(3);
    write('d');
    write.flush();
    expect(writes.at(-1)?.[1]).toBe('d');
  });

  it.each([
    ['a new daily update', { id: null }, 'today', true],
    ['no record at all', null, 'today', true],
    ['a saved daily update without content', { id: 'w1', contentAsJsonString: '{}' }, 'today', false],
    ['a daily update read back with its date only', { id: null, createdAt: { _seconds: 1 } }, 'today', false],
    ['a prepared daily update with content', { id: null, content: { type: 'doc' } }, 'today', false],
    ['a new note', { id: null }, 'note', false],
  ])('%s uses the draft: %s', (_name, entry, type, expected) => {
    expect(usesDailyDraft(entry as never, type)).toBe(expected);
  });
});

describe('opening document', () => {
  it('reads a saved entry, starts a daily update from its template and keeps a prepared record', () => {
    const doc = { type: 'doc', content: [{ type: 'paragraph' }] };
    expect(
      initialDocument({ id: 'a', createdAt: { _seconds: 1 }, contentAsJsonString: '{oops' } as never, 'note'),
    ).toEqual(doc);
    expect(initialDocument({ id: null } as never, 'today')).toMatchObject({ type: 'doc' });
    expect(JSON.stringify(initialDocument(null, 'today'))).toContain('victories');
    expect(initialDocument({ id: null, content: '# Hi' } as never, 'note')).toBe('# Hi');
  });
});

describe('attachments and summary', () => {
  it('leaves out files over 100 MB and names how many', () => {
    const files = [{ size: 10 }, { size: 150 * 1024 * 1024 }, { size: 104_857_600 }];
    const { accepted, excluded } = splitBySize(files);
    expect(accepted).toEqual([files[0], files[2]]);
    expect(excluded).toEqual([files[1]]);
    expect(tooLargeMessage(1)).toBe('File was too large and has been excluded. The maximum allowed limit is 100 MB.');
    expect(tooLargeMessage(3)).toBe(
      '3 files were too large and have been excluded. The maximum allowed limit is 100 MB.',
    );
  });

  it('collapses the summary request to one line and keeps a summary while the text barely moved', () => {
    expect(summaryMessages('sys', 'Anna - May 01, 2026', 'line one\n\n  line two ')).toEqual([
      { role: 'system', content: 'sys' },
      {
        role: 'user',
        content:
          'Here is the document to summarize: Title of document: Anna - May 01, 2026, Content: line one line two',
      },
    ]);
    expect(keepsSummary('s', 104, 100)).toBe(true);
    expect(keepsSummary('s', 105, 100)).toBe(false);
    expect(keepsSummary(undefined, 100, 100)).toBe(false);
  });

  it('names the title button by channel, else by kind', () => {
    expect(titleButtonText('today', 'Standup', true)).toBe('Standup');
    expect(titleButtonText('task', 'Standup', false)).toBe('Task');
    expect(titleButtonText('note', null, false)).toBe('Note');
    expect(titleButtonText('note', 'Ideas', false)).toBe('Ideas');
  });
});

describe('the AI panel at the opening', () => {
  it.each([
    ['the note page of a wide window', 'route', 769, undefined, true],
    ['the note page of a narrow window', 'route', 768, undefined, false],
    ['a narrow note page opened to record', 'route', 390, 'voice', true],
    ['a modal, even to record', 'modal', 1200, 'voice', false],
  ] as const)('%s', (_name, mode, width, action, open) => {
    expect(aiPanelStartsOpen(mode, width, action)).toBe(open);
  });
});

describe('what a save sends besides the draft', () => {
  const note = { id: 'n1', attributes: { label: 'own' } };
  const tags: TaskTag[] = [{ id: 'a', name: 'a', color: '#112233' }];
  it.each([
    [
      "the caller's channel joins a record without one",
      null,
      { id: 'design' },
      'note',
      null,
      { id: null, attributes: { label: 'design' } },
    ],
    ["a record's own channel stays", note, { id: 'design' }, 'note', null, note],
    ['no channel, no change', note, null, 'note', null, note],
    [
      "a task takes its tags from the caller's copy",
      { id: 't1' },
      null,
      'task',
      { id: 't1', taskTags: tags },
      { id: 't1', taskTags: tags },
    ],
    ["a note ignores the caller's tags", { id: 'n2' }, null, 'note', { id: 'n2', taskTags: tags }, { id: 'n2' }],
  ] as const)('%s', (_name, record, channel, type, caller, sent) => {
    expect(recordToSave(record, channel, type, caller)).toEqual(sent);
  });

  const done = { WORK: { status: { value: { id: 'COMPLETED' } } } };
  const given = { WORK: { priority: { value: 'HIGH' }, status: { value: { id: 'TODO' } } } };
  it.each([
    ['a note sends what it was given', 'note', given, done, true, given],
    ["a task without the caller's properties sends its own", 'task', null, done, false, done],
    ["an open task sends the caller's", 'task', given, done, false, given],
    [
      "a completed task sends the caller's with its own status",
      'task',
      given,
      done,
      true,
      { WORK: { priority: { value: 'HIGH' }, status: done.WORK.status } },
    ],
    ["a completed task without a status of its own keeps the caller's", 'task', given, {}, true, given],
  ] as const)('task properties: %s', (_name, type, callerProperties, own, completed, sent) => {
    expect(taskPropertiesToSave(type, callerProperties, own, completed)).toEqual(sent);
  });
});
