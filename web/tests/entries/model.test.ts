import { describe, expect, it } from 'vitest';
import { openEntryContent, parseParams, serializeParams, type OpenRequest } from '../../entries/composables/open-entry';
import {
  buildSaveRequest,
  dailyTitle,
  entryTypeOf,
  isTaskAssignee,
  permissionsFor,
  type EditorState,
} from '../../entries/model/widget';
import { deletingMessage, withProperty } from '../../core/widgets/properties';
import { isoWeek, replaceTitleTokens } from '../../editor/templates';

describe('entry type', () => {
  it.each([
    ['no attributes', {}, 'note'],
    ['no daily', { attributes: { label: 'x' } }, 'note'],
    ['empty daily', { attributes: { daily: {} } }, 'note'],
    ['daily with only hours', { attributes: { daily: { hours: 8 } } }, 'today'],
    ['daily with a mood', { attributes: { daily: { mood: { label: 'Good' } } } }, 'today'],
    ['stored note', { attributes: { daily: { type: 'note', hours: 3 } } }, 'note'],
    ['stored task', { attributes: { daily: { type: 'task' } } }, 'task'],
    ['stored today', { attributes: { daily: { type: 'today' } } }, 'today'],
  ])('%s', (_name, widget, expected) => {
    expect(entryTypeOf(widget as never)).toBe(expected);
  });

  it.each([
    ["the editor's channel", { attributes: { label: 'team' } }, { id: 'private-meeting-notes' }, 'private'],
    ["the entry's own channel", { attributes: { label: 'private-meeting-notes' } }, null, 'private'],
    ["the editor's channel wins", { attributes: { label: 'private-meeting-notes' } }, { id: 'team' }, 'organization'],
    ['no channel', {}, null, 'organization'],
  ])('permissions from %s', (_name, widget, label, expected) => {
    expect(permissionsFor(widget as never, label)).toBe(expected);
  });
});

describe('task assignees', () => {
  const assigned = (value: unknown) => ({ properties: { WORK: { assignee: { value } } } });
  it.each([
    ['an assignee', assigned(['me', 'you']), 'me', true],
    ['someone else', assigned(['you']), 'me', false],
    ['no assignee list', assigned(null), 'me', false],
    ['no properties', {}, 'me', false],
    ['no user', assigned(['me']), undefined, false],
  ])('%s', (_name, widget, uid, expected) => {
    expect(isTaskAssignee(widget, uid)).toBe(expected);
  });
});

describe('property value records', () => {
  const now = new Date('2026-03-04T05:06:07.000Z');

  it('writes the record at the dotted path and leaves the original untouched', () => {
    const task = { id: 't', properties: { WORK: { priority: { value: 'LOW' } }, OTHER: { a: 1 } } };
    const updated = withProperty(task, 'WORK.status', { id: 'TODO', category: 'Active' }, 'u1', now);
    expect(updated.properties).toEqual({
      WORK: {
        priority: { value: 'LOW' },
        status: {
          value: { id: 'TODO', category: 'Active' },
          updatedAt: now.toISOString(),
          lastUpdateBy: 'u1',
          lastUpdateType: 'schema_property',
        },
      },
      OTHER: { a: 1 },
    });
    expect(task.properties.WORK).toEqual({ priority: { value: 'LOW' } });
  });

  it('creates missing groups and records no author when nobody is signed in', () => {
    const updated = withProperty({ id: 't' }, 'WORK.dueDate', '2026-05-01', null, now);
    expect(updated.properties).toEqual({
      WORK: {
        dueDate: {
          value: '2026-05-01',
          updatedAt: now.toISOString(),
          lastUpdateBy: null,
          lastUpdateType: 'schema_property',
        },
      },
    });
  });
});

describe('texts from a record', () => {
  it.each([
    [undefined, 'Deleting: '],
    ['', 'Deleting: '],
    ['Thirteen char', 'Deleting: Thirteen char'],
    ['Eighteen chars!!!!', 'Deleting: Eighteen c...'],
    ['🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉', 'Deleting: 🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉...'],
  ])('delete toast for %j', (title, expected) => {
    expect(deletingMessage(title)).toBe(expected);
  });

  it('titles a daily update with the first name and the long date, or "Today"', () => {
    expect(dailyTitle('Ada Lovelace', new Date(2026, 0, 5))).toBe('Ada - January 05, 2026');
    expect(dailyTitle('Ada', null)).toBe('Ada - Today');
  });

  it.each([
    ['{YYYY} Q{Q}', new Date(2026, 7, 15), '2026 Q3'],
    ['{DD} {MMM} {DD}', new Date(2026, 1, 3), '03 Feb 03'],
    ['W{WW}: {title}notes', new Date(2026, 0, 1), 'W01: notes'],
    ['W{WW}', new Date(2027, 0, 1), 'W53'],
    ['{Unknown} stays', new Date(2026, 0, 1), '{Unknown} stays'],
  ])('title tokens in %j', (title, date, expected) => {
    expect(replaceTitleTokens(title, date)).toBe(expected);
  });

  it('counts ISO weeks', () => {
    expect([isoWeek(new Date(2026, 0, 1)), isoWeek(new Date(2026, 11, 31)), isoWeek(new Date(2021, 0, 3))]).toEqual([
      1, 53, 53,
    ]);
  });
});

describe('save request', () => {
  const base: EditorState = {
    widget: null,
    type: 'note',
    title: 'Plan',
    document: { type: 'doc', content: [] },
    organizationId: 'org',
    workspaceId: null,
  };

  it('dates a new entry on its day, keeps only non-empty daily values and marks private channels', () => {
    const date = new Date(2026, 2, 1, 9);
    const request = buildSaveRequest({
      ...base,
      date,
      hours: 0,
      mood: null,
      summary: '',
      tasks: [],
      label: { id: 'private-meeting-notes' },
    });
    expect(request).toEqual({
      organizationId: 'org',
      workspaceId: null,
      content: '{"type":"doc","content":[]}',
      title: 'Plan',
      id: null,
      dueDate: null,
      priority: null,
      timeOnTask: null,
      taskTags: null,
      attributes: { daily: { type: 'note' } },
      permissions: 'private',
      createdAt: date.toISOString(),
    });
  });

  it("never re-dates a saved entry, and replaces its daily attributes with the editor's", () => {
    const widget = {
      id: 'w1',
      priority: 'HIGH',
      attributes: { label: 'team', daily: { type: 'today', hours: 2, summary: 'old' } },
    };
    const request = buildSaveRequest({
      ...base,
      widget,
      type: 'today',
      date: new Date(2026, 2, 1),
      displayName: 'Ada L',
      hours: 6,
      tasks: [{ id: 't', status: 'TODO' }],
      taskProperties: { WORK: {} },
    });
    expect(request).not.toHaveProperty('createdAt');
    expect(request).toMatchObject({
      id: 'w1',
      priority: 'HIGH',
      title: 'Ada - March 01, 2026',
      permissions: 'organization',
      properties: { WORK: {} },
      attributes: { label: 'team', daily: { hours: 6, type: 'today', tasks: [{ id: 't', status: 'TODO' }] } },
    });
  });
});

describe('open request in the address', () => {
  it('round-trips through the query', () => {
    const request: OpenRequest = {
      type: 'today',
      date: new Date('2026-04-05T06:07:08.000Z'),
      options: { contentPlaceholder: 'Body', titlePlaceholder: 'Head' },
      data: { from: 'my-day' },
      initialActiveStep: 'tasks',
      widget: { id: 'w1', title: 'A & B?', attributes: { daily: { hours: 8 } } },
      labelId: 'daily-update',
      action: 'voice',
    };
    const query = serializeParams(request);
    expect(Object.values(query).every((value) => typeof value === 'string')).toBe(true);
    const reparsed = parseParams(Object.fromEntries(new URLSearchParams(new URLSearchParams(query).toString())));
    expect(reparsed).toEqual(request);
  });

  it.each([
    ['a saved entry by its id alone', { id: 'w1', title: 'Long', html: 'x'.repeat(5000) }, '/org-a/app/note/w1', false],
    ['a new entry with the record it starts from', { id: null, title: 'Borrowed' }, '/org-a/app/note/new', true],
  ])('opens on the note page %s', async (_label, widget, path, carriesRecord) => {
    const pushed: Array<{ path: string; query: Record<string, string> }> = [];
    await openEntryContent(
      { type: 'note', mode: 'route', labelId: 'l1', widget: widget as never },
      {
        router: { push: async (to) => void pushed.push(to as never) },
        organizationId: () => 'org-a',
        desktopWidth: () => true,
      },
    );
    expect(pushed).toHaveLength(1);
    expect(pushed[0]?.path).toBe(path);
    expect(pushed[0]?.query.labelId).toBe('l1');
    expect('widget' in (pushed[0]?.query ?? {})).toBe(carriesRecord);
    expect(JSON.stringify(pushed[0]?.query).length).toBeLessThan(carriesRecord ? 500 : 100);
  });

  it('defaults the type to "note" and drops malformed parts', () => {
    expect(serializeParams({})).toEqual({ type: 'note' });
    expect(parseParams({ widget: '{oops', date: 'yesterday', initialActiveStep: 'other', options: '[1]' })).toEqual({
      type: 'note',
    });
  });
});
