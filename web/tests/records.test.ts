import { describe, expect, it } from 'vitest';
import {
  readChannelEntries,
  readDailyProfile,
  readFetchedRows,
  readInitReply,
  readSavedEntry,
} from '../core/gateway/replies';
import { readChannel, readEntry, readMember, readOrganization, readTimestamp } from '../core/model/records';

const DOC = { type: 'doc', content: [{ type: 'paragraph' }] };
const at = { _seconds: 1_700_000_000, _nanoseconds: 5 };

describe('reading an entry', () => {
  it.each([
    ['a text', 'entry'],
    ['a list', [{ id: 'a' }]],
    ['no id', { title: 'x' }],
    ['an empty id', { id: '' }],
    ['a numeric id', { id: 7 }],
  ])('drops a record that is %s', (_name, value) => {
    expect(readEntry(value)).toBeNull();
  });

  // Each field the client relies on, as the service might send it wrong, and what the record keeps.
  const fields: Array<[string, Record<string, unknown>, Record<string, unknown>]> = [
    ['a title that is no text', { title: 3 }, { title: undefined }],
    ['attributes that are no object', { attributes: 'label' }, { attributes: undefined }],
    ['a channel that is no text', { attributes: { label: 5, kept: 1 } }, { attributes: { kept: 1 } }],
    [
      "a daily update's tasks with broken items",
      { attributes: { daily: { type: 'today', tasks: [{ id: 't1', status: 'TODO' }, { id: 2 }, 'x'] } } },
      { attributes: { daily: { type: 'today', tasks: [{ id: 't1', status: 'TODO' }] } } },
    ],
    ['a summary document', { attributes: { daily: { summary: DOC } } }, { attributes: { daily: { summary: DOC } } }],
    ['hours that are no number', { attributes: { daily: { hours: '8' } } }, { attributes: { daily: {} } }],
    [
      'an ISO creation time',
      { createdAt: '2023-11-14T22:13:20.000Z' },
      { createdAt: { _seconds: 1_700_000_000, _nanoseconds: 0 } },
    ],
    [
      'a creation time in the other form',
      { createdAt: { seconds: 1, nanoseconds: 2 } },
      { createdAt: { _seconds: 1, _nanoseconds: 2 } },
    ],
    ['a creation time that is no time', { createdAt: 'soon' }, { createdAt: undefined }],
    ['a comment count that is text', { commentsCount: '3' }, { commentsCount: undefined }],
    ['file addresses among other things', { fileUrls: ['a', 1, null, 'b'] }, { fileUrls: ['a', 'b'] }],
    ['unknown permissions', { permissions: 'everyone' }, { permissions: undefined }],
    [
      'assignees among other things',
      { properties: { WORK: { assignee: { value: ['u1', 2] } } } },
      { properties: { WORK: { assignee: { value: ['u1'] } } } },
    ],
    [
      'work values that do not fit',
      {
        properties: { WORK: { status: { value: 5 }, priority: 'HIGH', dueDate: { value: null }, extra: { value: 1 } } },
      },
      { properties: { WORK: { dueDate: { value: null }, extra: { value: 1 } } } },
    ],
    ['work that is no object', { properties: { WORK: [] } }, { properties: {} }],
    [
      'tags with broken items',
      { taskTags: [{ id: 'g', name: 'Go', color: '#00ff00' }, { id: 'x' }, 4] },
      { taskTags: [{ id: 'g', name: 'Go', color: '#00ff00' }] },
    ],
    ['fields the client does not read', { jiraKey: 'OST-1', nested: { a: 1 } }, { jiraKey: 'OST-1', nested: { a: 1 } }],
  ];
  it.each(fields)('%s', (_name, sent, kept) => {
    const entry = readEntry({ id: 'w1', ...sent })!;
    for (const [field, value] of Object.entries(kept)) {
      if (value === undefined) expect(entry, field).not.toHaveProperty(field);
      else expect(entry[field], field).toEqual(value);
    }
  });

  it('never changes the record it was given', () => {
    const sent = { id: 'w1', title: 3, attributes: { label: 5 }, contentAsJsonString: JSON.stringify(DOC) };
    const copy = structuredClone(sent);
    readEntry(sent);
    expect(sent).toEqual(copy);
  });
});

describe('reading channels, organizations and members', () => {
  it.each([
    [
      'a channel',
      readChannel({ id: 'c1', name: 'Ops', members: ['u1', 3], emoji: 7 }),
      { id: 'c1', name: 'Ops', members: ['u1'] },
    ],
    ['a channel without id', readChannel({ name: 'Ops' }), null],
    ['an organization', readOrganization({ id: 'o1', name: 5, integrations: 'slack' }), { id: 'o1' }],
    ['a member', readMember({ uid: 'u1', displayName: ['Ada'] }), { uid: 'u1' }],
    ['a member without uid', readMember({ id: 'u1' }), null],
  ])('%s', (_name, read, expected) => {
    expect(read).toEqual(expected);
  });

  it.each([
    [{ _seconds: 3 }, { _seconds: 3, _nanoseconds: 0 }],
    ['1970-01-01T00:00:01.500Z', { _seconds: 1, _nanoseconds: 500_000_000 }],
    [{ _seconds: '3' }, undefined],
    [12, undefined],
  ])('the time %j reads as %j', (value, expected) => {
    expect(readTimestamp(value)).toEqual(expected);
  });
});

describe('reading replies', () => {
  it('reads INIT_APP, dropping the records that do not read and leaving absent lists absent', () => {
    const reply = readInitReply({
      posts: [{ id: 'p1', contentAsJsonString: JSON.stringify(DOC) }, { title: 'no id' }, null],
      tasks: { results: [{ hits: [{ document: { id: 't1' } }, { document: 'broken' }, { highlight: {} }] }] },
      labels: [{ id: 'c1' }, { name: 'no id' }],
      collaborators: [{ uid: 'u1' }, { displayName: 'no uid' }],
      activeOrganization: { name: 'no id' },
      scheduledWorkspaces: [{ id: 's1', _widgetsData: { results: [{ hits: [{ document: { id: 'p1' } }, {}] }] } }],
      dailyProfile: { labelsState: { c1: { lastViewed: at }, c2: { lastViewed: 'never' }, c3: 4 } },
      prompts: { summary: 'Sum up' },
    });
    expect(reply.posts).toEqual([{ id: 'p1', contentAsJsonString: JSON.stringify(DOC), content: DOC }]);
    expect(reply.tasks?.results[0]?.hits).toEqual([{ document: { id: 't1' }, highlight: {}, text_match: 0 }]);
    expect(reply.labels).toEqual([{ id: 'c1' }]);
    expect(reply.collaborators).toEqual([{ uid: 'u1' }]);
    expect(reply.activeOrganization).toBeNull();
    expect(reply.scheduledWorkspaces?.[0]?._widgetsData?.results[0]?.hits.map((hit) => hit.document.id)).toEqual([
      'p1',
    ]);
    expect(reply.dailyProfile?.labelsState).toEqual({ c1: { lastViewed: at }, c2: {}, c3: {} });
    expect(reply.prompts).toEqual({ summary: 'Sum up' });
    expect(reply).not.toHaveProperty('goals');
    expect(reply).not.toHaveProperty('organizations');
    expect(readInitReply(null)).toEqual({});
  });

  it.each([
    [
      'a saved entry',
      { success: true, widget: { id: 'w1', contentAsJsonString: '{oops' } },
      { success: true, widget: { id: 'w1', contentAsJsonString: '{oops', content: null } },
    ],
    ['a saved entry without id', { success: true, widget: { title: 'x' } }, { success: true }],
    ['a refusal', { success: false }, { success: false }],
    ['no reply', null, { success: false }],
  ])('reads %s', (_name, value, expected) => {
    expect(readSavedEntry(value)).toEqual(expected);
  });

  it('reads FETCH_DATA rows, each record under its row id', () => {
    const rows = readFetchedRows({
      widgets: [
        { id: 'a', exists: true, data: { title: 'A', content: JSON.stringify(DOC) } },
        { id: 'b', exists: false },
        { exists: true, data: {} },
        'c',
      ],
    });
    expect(rows).toEqual([
      { id: 'a', exists: true, data: { id: 'a', title: 'A', content: DOC } },
      { id: 'b', exists: false },
    ]);
    expect(readFetchedRows({ widgets: 'none' })).toEqual([]);
  });

  it.each([
    ['the wrapped list', { data: [{ id: 'a', content: JSON.stringify(DOC) }, { id: 3 }] }],
    ['the bare list', [{ id: 'a', content: JSON.stringify(DOC) }, {}]],
  ])("reads a channel's own entries from %s", (_name, value) => {
    expect(readChannelEntries(value)).toEqual([{ id: 'a', content: DOC }]);
  });

  it('reads a profile whose channel states are broken as never viewed', () => {
    expect(readDailyProfile({ labelsState: 'x', other: 1 })).toEqual({ other: 1 });
    expect(readDailyProfile(5)).toBeUndefined();
  });
});
