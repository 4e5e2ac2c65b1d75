import { describe, expect, it } from 'vitest';
import { useCurrentUser } from '../core/gateway/auth-state';
import { useDailyAppState } from '../core/store/initialize';
import type { DailyReply, Widget } from '../core/store/types';
import { useDaily } from '../core/store/useDaily';

const UID = 'user-1';

function storeWith(actual: DailyReply) {
  useCurrentUser().value = { uid: UID, email: null, displayName: null };
  useDailyAppState().value = { initialized: true, actual, lastRefreshAt: 0 };
  return useDaily();
}

const seconds = (date: Date) => Math.floor(date.getTime() / 1000);
const entry = (id: string, createdAt: Date, type = 'today', ownerId = UID): Widget => ({
  id,
  ownerId,
  createdAt: { _seconds: seconds(createdAt), _nanoseconds: 0 },
  attributes: { daily: { type } },
});

describe('derived lists', () => {
  it('frames the server channels with the built-in ones and keeps the first of each id', () => {
    const daily = storeWith({
      activeOrganization: { id: 'org' },
      labels: [
        { id: 'daily-update', name: 'Server daily' },
        { id: 'general', name: 'General' },
        { id: '__uncategorized', name: 'Server misc' },
        { id: 'general', name: 'Duplicate' },
      ],
    });
    const labels = daily.labels.value;
    expect(labels.map((label) => [label.id, label.name])).toEqual([
      ['daily-update', 'Daily Update'],
      ['private-meeting-notes', 'Meeting notes'],
      ['general', 'General'],
      ['__uncategorized', 'Server misc'],
    ]);
    expect(labels[0]).toMatchObject({
      emoji: '🗓️',
      visibility: 'organization',
      members: [UID],
      ownerId: UID,
      organizationId: 'org',
    });
    expect(labels[1]).toEqual({
      id: 'private-meeting-notes',
      name: 'Meeting notes',
      emoji: '🗒️',
      visibility: 'private',
      members: [UID],
    });
  });

  it('lists the built-in channels for an empty reply', () => {
    const daily = storeWith({});
    expect(daily.labels.value.map((label) => label.id)).toEqual([
      'daily-update',
      'private-meeting-notes',
      '__uncategorized',
    ]);
  });

  it('sorts organizations and members by name and drops report notifications', () => {
    const daily = storeWith({
      organizations: [
        { id: 'b', name: 'Beta' },
        { id: 'a', name: 'Alpha' },
      ],
      collaborators: [
        { uid: 'u2', displayName: 'Zoe' },
        { uid: UID, displayName: 'Ann', inAppReview: { ostrelle: { shown: 1 } } },
      ],
      notifications: [{ type: 'report' }, { type: 'comment' }, { type: 'reaction' }],
    });
    expect(daily.organizations.value.map((organization) => organization.id)).toEqual(['a', 'b']);
    expect(daily.collaborators.value.map((member) => member.uid)).toEqual([UID, 'u2']);
    expect(daily.inAppReview.value).toEqual({ ostrelle: { shown: 1 } });
    expect(daily.notifications.value.map((notification) => notification.type)).toEqual(['comment', 'reaction']);
  });

  it('falls back to neutral values for missing reply fields', () => {
    const daily = storeWith({});
    expect(daily.entries.value).toEqual([]);
    expect(daily.tasks.value).toEqual([]);
    expect(daily.goals.value).toEqual([]);
    expect(daily.advancedTools.value).toEqual([]);
    expect(daily.activeOrganizationCoreBehaviour.value).toEqual({});
    expect(daily.activeOrganizationIntegrations.value).toEqual([]);
    expect(daily.collaboratorsIntegration.value).toEqual({});
    expect(daily.dailyProfileLabels.value).toEqual({});
    expect(daily.inAppReview.value).toBeNull();
  });

  it('finds only the tasks assigned to the user', () => {
    const task = (id: string, assignee?: string[]) => ({
      document: { id, properties: { WORK: assignee ? { assignee: { value: assignee } } : {} } },
      highlight: {},
      text_match: 0,
    });
    const daily = storeWith({
      tasks: { results: [{ hits: [task('t1', [UID, 'x']), task('t2', ['x']), task('t3')] }] },
    });
    expect(daily.myAssignedTasks.value.map((hit) => hit.document.id)).toEqual(['t1']);
  });
});

// Runs with TZ=Pacific/Kiritimati (UTC+14), see the suite: a UTC day and the local day differ.
describe('today entry in local time', () => {
  it('runs far from UTC', () => {
    expect(new Date().getTimezoneOffset()).toBe(-14 * 60);
  });

  it('takes the entry created today in local time, not yesterday', () => {
    const now = new Date();
    const startOfToday = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 0, 30);
    const lateYesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 23, 30);
    const daily = storeWith({
      posts: [
        entry('yesterday', lateYesterday),
        entry('other', now, 'today', 'someone-else'),
        entry('note', now, 'note'),
      ],
    });
    expect(daily.todayEntry.value).toBeUndefined();
    daily.state.value.actual.posts?.push(entry('today', startOfToday));
    expect(daily.todayEntry.value?.id).toBe('today');
    expect(daily.myTodayTypeEntries.value.map((widget) => widget.id)).toEqual(['today', 'yesterday']);
    expect(daily.getMyEntry(lateYesterday, 'today')?.id).toBe('yesterday');
    expect(daily.getMyEntry(now, 'note')?.id).toBe('note');
  });
});
