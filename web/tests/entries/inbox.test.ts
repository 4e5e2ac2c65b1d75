import { mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { createI18n } from 'vue-i18n';
import NotificationsContent from '../../entries/inbox/NotificationsContent.vue';
import NotificationSingle from '../../entries/inbox/NotificationSingle.vue';
import { bellElementId, handleNotification, type AppNotification } from '../../entries/inbox/notification';
import {
  createLocalNotifications,
  PUSH_UNSUPPORTED,
  reminders,
  setMobileNotifications,
  type MobileNotifications,
  type Reminder,
} from '../../entries/inbox/useLocalNotifications';
import { useCurrentUser } from '../../core/gateway/auth-state';
import en from '../../core/messages/en';
import { useDailyAppState } from '../../core/store/initialize';
import { flush, heldCallables } from '../fixtures';

const ORG = 'org-1';
const note = (fields: Partial<AppNotification>): AppNotification => ({
  id: 'n1',
  type: 'comment',
  resourceId: 'w1',
  organizationId: ORG,
  ...fields,
});

describe('handleNotification', () => {
  const comments: Record<string, { resourceId: string }> = { c1: { resourceId: 'w9' } };
  it.each([
    ['a comment', note({ type: 'comment' }), true, ['/org-1/app/timeline/w1?comments=true'], []],
    [
      'a reaction to an entry',
      note({ type: 'reaction', resourceType: 'widget' }),
      true,
      ['/org-1/app/timeline/w1'],
      [],
    ],
    [
      'a reaction to a comment',
      note({ type: 'reaction', resourceType: 'comment', resourceId: 'c1' }),
      true,
      ['/org-1/app/timeline/w9?comments=true'],
      [],
    ],
    [
      'a reaction to a removed comment',
      note({ type: 'reaction', resourceType: 'comment', resourceId: 'gone' }),
      true,
      [],
      [],
    ],
    ['a task', note({ type: 'task', resourceId: 't1' }), true, [], ['t1']],
    ['a report', note({ type: 'report', resourceId: 'r1' }), true, ['/org-1/app/my-day/report/r1'], []],
    ['an organization notice', note({ type: 'organization' }), false, [], []],
    ['an unknown type', note({ type: 'survey' }), false, [], []],
    [
      'ids with path characters',
      note({ type: 'comment', resourceId: '../x?y' }),
      true,
      ['/org-1/app/timeline/..%2Fx%3Fy?comments=true'],
      [],
    ],
  ])('%s', async (_, notification, result, paths, tasks) => {
    const pushed: string[] = [];
    const opened: string[] = [];
    const followed = await handleNotification(notification, {
      push: (path) => pushed.push(path),
      getComment: async (id) => comments[id] ?? null,
      openTask: async (id) => opened.push(id),
    });
    expect(followed).toBe(result);
    expect(pushed).toEqual(paths);
    expect(opened).toEqual(tasks);
  });

  it('names the bell with ten letters or digits', () => {
    expect(bellElementId()).toMatch(/^notifications-modal-[0-9a-zA-Z]{10}$/);
    expect(bellElementId(() => 0.9999)).toBe('notifications-modal-ZZZZZZZZZZ');
  });
});

describe('reminders', () => {
  const at = (list: Reminder[]) => list.map((r) => [r.id, r.schedule.on.hour, r.schedule.on.minute, r.actionTypeId]);
  it.each([
    [
      'no schedule',
      undefined,
      [
        [3, 9, 0, 'open-daily-entry'],
        [2, 16, 0, 'open-daily-report'],
      ],
    ],
    [
      'minute 30, hour 8',
      '30 8 * * 1-5',
      [
        [3, 8, 30, 'open-daily-entry'],
        [2, 15, 30, 'open-daily-report'],
      ],
    ],
    [
      'hour 17 keeps the second one in the day',
      '15 17 * * *',
      [
        [3, 17, 15, 'open-daily-entry'],
        [2, 23, 15, 'open-daily-report'],
      ],
    ],
    [
      'hour 22',
      '0 22 * * *',
      [
        [3, 22, 0, 'open-daily-entry'],
        [2, 23, 0, 'open-daily-report'],
      ],
    ],
    [
      'fields out of range',
      '75 31 * * *',
      [
        [3, 9, 0, 'open-daily-entry'],
        [2, 16, 0, 'open-daily-report'],
      ],
    ],
  ])('%s', (_, schedule, expected) => {
    expect(at(reminders(schedule, null))).toEqual(expected);
  });

  it('greets by name when there is one', () => {
    expect(reminders(undefined, 'Ada').map((r) => r.body)).toEqual([
      'Hey Ada! Take a moment to plan and reflect.',
      "Hey Ada! Explore your colleagues' updates and insights.",
    ]);
    expect(reminders(undefined, '').map((r) => r.body)).toEqual([
      'Take a moment to plan and reflect.',
      "Explore your colleagues' updates and insights.",
    ]);
  });
});

function fakeMobile(answers: { local: string; push: string; failCheck?: boolean }) {
  const pending: Array<{ id: number }> = [{ id: 7 }];
  const scheduled: Reminder[][] = [];
  const platform: MobileNotifications = {
    checkLocal: async () => (answers.failCheck ? Promise.reject(new Error('no plug-in')) : answers.local),
    requestLocal: async () => answers.local,
    checkPush: async () => answers.push,
    requestPush: async () => answers.push,
    pushToken: async () => 'token-1',
    pending: async () => [...pending],
    cancel: async (id) =>
      void pending.splice(
        pending.findIndex((p) => p.id === id),
        1,
      ),
    schedule: async (list) => {
      scheduled.push(list);
      pending.push(...list.map((r) => ({ id: r.id })));
    },
    listen: vi.fn(),
  };
  return { platform, scheduled };
}

describe('local notifications', () => {
  function setup() {
    useDailyAppState().value.actual = {
      activeOrganization: { id: ORG },
      scheduledWorkspaces: [{ workflow: [{ schedule: '30 8 * * *' }] }],
    };
    useCurrentUser().value = { uid: 'u1', email: null, displayName: 'Ada' };
    const client = heldCallables();
    return { client, notifications: createLocalNotifications(async () => client) };
  }

  it('takes the "not enabled" path outside the mobile app without asking anything', async () => {
    setMobileNotifications(null);
    const { client, notifications } = setup();
    await notifications.requestPermissions();
    expect(notifications.notificationState.value).toEqual({ localState: 'granted', remoteState: 'unsupported' });
    expect(client.requests).toHaveLength(0);
  });

  it('in the mobile app, enabling schedules the reminders and saves the push token', async () => {
    const { platform, scheduled } = fakeMobile({ local: 'granted', push: 'granted' });
    setMobileNotifications(platform);
    const { client, notifications } = setup();
    const done = notifications.requestPermissions();
    await vi.waitFor(() => expect(client.requests).toHaveLength(1));
    expect(client.requests[0]!.data).toEqual({
      type: 'PROFILE_UPDATE',
      setOrganizationId: ORG,
      attributes: { pushNotificationToken: { token: 'token-1', organizationId: ORG } },
    });
    client.requests[0]!.resolve({});
    await vi.waitFor(() => expect(client.requests).toHaveLength(2));
    client.requests[1]!.resolve({});
    await done;
    expect(scheduled.map((list) => list.map((r) => `${r.schedule.on.hour}:${r.schedule.on.minute}`))).toEqual([
      ['8:30', '15:30'],
    ]);
    // The earlier pending notification was cancelled; only the two reminders remain.
    expect(notifications.scheduledNotifications.value).toEqual([{ id: 3 }, { id: 2 }]);
    expect(notifications.notificationState.value).toEqual({ localState: 'granted', remoteState: 'granted' });
    setMobileNotifications(null);
  });

  it('a denied push permission switches the invitation off for good', async () => {
    setMobileNotifications(fakeMobile({ local: 'denied', push: 'denied' }).platform);
    const { client, notifications } = setup();
    await notifications.requestPermissions();
    await flush();
    expect(notifications.skipNotifications.value).toBe(true);
    expect(localStorage.getItem('skipNotifications')).toBe('true');
    expect(client.requests).toHaveLength(0);
    setMobileNotifications(null);
    localStorage.removeItem('skipNotifications');
  });

  it('a failed permission check reads as "failed"', async () => {
    setMobileNotifications(fakeMobile({ local: 'granted', push: 'granted', failCheck: true }).platform);
    const { notifications } = setup();
    await notifications.initialize();
    expect(notifications.notificationState.value).toEqual({ localState: 'failed', remoteState: 'granted' });
    setMobileNotifications(null);
  });
});

describe('an inbox row', () => {
  it('shows the sender in bold and the stored title as lower-case text, never as markup', async () => {
    useDailyAppState().value.actual = { collaborators: [{ uid: 'u2', displayName: 'Ben' }] };
    const title = 'Reacted <img src=x onerror="window.hit=1"> To You';
    const row = mount(NotificationSingle, {
      props: { notification: note({ fromUid: 'u2', title, createdAt: { _seconds: Date.now() / 1000 - 7200 } }) },
    });
    expect(row.find('b').text()).toBe('Ben');
    expect(row.find('img').exists()).toBe(false);
    expect(row.get('[data-testid="notification-open"]').text()).toBe(`Ben ${title.toLowerCase()}`);
    expect(row.get('[data-testid="notification-age"]').text()).toBe('2 hours ago');
    await row.get('[data-testid="notification-open"]').trigger('click');
    expect(row.emitted('click')?.[0]?.[0]).toMatchObject({ fromUid: 'u2' });
  });
});

describe('the inbox content', () => {
  const i18n = createI18n({ legacy: false, locale: 'en', messages: { en }, missingWarn: false, fallbackWarn: false });
  const content = () => mount(NotificationsContent, { global: { plugins: [i18n] } });

  it('where push is unsupported, offers no button that cannot work and shows the list with one line', async () => {
    setMobileNotifications(null);
    localStorage.removeItem('skipNotifications');
    useDailyAppState().value.actual = { notifications: [{ ...note({ title: 'Commented' }) }] };
    const notifications = createLocalNotifications(async () => heldCallables());
    // Before anything was read (the inbox page) and after the check.
    for (const state of [
      { localState: 'initial', remoteState: 'initial' },
      { localState: 'granted', remoteState: PUSH_UNSUPPORTED },
    ]) {
      notifications.notificationState.value = state;
      const shown = content();
      expect(shown.find('[data-testid="notifications-enable"]').exists()).toBe(false);
      expect(shown.get('[data-testid="notifications-here"]').text()).toBe('Notifications from your team appear here.');
      expect(shown.findAll('[data-testid="notification-single"]')).toHaveLength(1);
      shown.unmount();
    }
  });

  it.each([
    [5, 5],
    [200, 20],
  ])(
    'with %d notifications, shows %d at once and every one, in order, once the list is no longer busy',
    async (count, first) => {
      setMobileNotifications(null);
      const all = Array.from({ length: count }, (_, index) => note({ id: `n${index}`, title: `Commented ${index}` }));
      useDailyAppState().value.actual = { notifications: all.map((item) => ({ ...item })) };
      const notifications = createLocalNotifications(async () => heldCallables());
      notifications.notificationState.value = { localState: 'granted', remoteState: PUSH_UNSUPPORTED };
      const shown = content();
      const list = shown.get('[data-testid="notifications-list"]');
      expect(shown.findAll('[data-testid="notification-single"]')).toHaveLength(first);
      expect(list.attributes('aria-busy')).toBe(String(count > first));
      await vi.waitFor(() => expect(list.attributes('aria-busy')).toBe('false'), { timeout: 10_000 });
      const rows = shown.findAll('[data-testid="notification-open"]').map((row) => row.text());
      expect(rows).toEqual(all.map((_, index) => `commented ${index}`));
      shown.unmount();
    },
  );

  it('in the mobile app, invites to enable them until they are', async () => {
    setMobileNotifications(fakeMobile({ local: 'prompt', push: 'prompt' }).platform);
    localStorage.removeItem('skipNotifications');
    useDailyAppState().value.actual = { notifications: [] };
    const notifications = createLocalNotifications(async () => heldCallables());
    notifications.notificationState.value = { localState: 'prompt', remoteState: 'prompt' };
    const shown = content();
    expect(shown.find('[data-testid="notifications-enable"]').exists()).toBe(true);
    expect(shown.find('[data-testid="notifications-here"]').exists()).toBe(false);
    shown.unmount();
    setMobileNotifications(null);
  });
});
