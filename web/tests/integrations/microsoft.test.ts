// The Microsoft integration's own rules: what a calendar is called, how an event row reads, which
// links are followed, how the To Do and calendar walks treat odd lists and failures, and the Teams
// detection's once-only start and its phone test.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  calendarSummary,
  eventDateText,
  eventTimeText,
  localDayWindow,
  safeLink,
  walkCalendars,
  walkTodo,
  type GraphCalendar,
  type GraphEvent,
} from '../../integrations/microsoft/graph-rules';
import { isMobileTeams, useTeams, type TeamsLibrary } from '../../integrations/teams/useTeams';
import { notificationsEnabled } from '../../entries/inbox/useLocalNotifications';
import { resetSharedStates } from '../../core/store/shared';
import { signedOutPage, useIsInTeams } from '../../core/teams';

const GRAPH = 'https://graph.test';
const context = (user: string) => `https://graph.test/v1.0/$metadata#users('${user}')/calendars('AAMk')/calendarView`;

describe('calendar summary', () => {
  const cases: Array<[string, GraphCalendar, unknown, string]> = [
    [
      'default: the decoded owner',
      { isDefaultCalendar: true, name: 'Calendar' },
      { '@odata.context': context('ada%40contoso.com') },
      'ada@contoso.com',
    ],
    [
      'default: a context without the users part',
      { isDefaultCalendar: true, name: 'Mine' },
      { '@odata.context': 'https://graph.test/v1.0/$metadata#calendars' },
      'Calendar',
    ],
    ['default: no reply', { isDefaultCalendar: true, name: 'Mine' }, null, 'Calendar'],
    [
      'default: a name that does not decode',
      { isDefaultCalendar: true },
      { '@odata.context': context('%E0%A4%A') },
      'Calendar',
    ],
    [
      'another calendar: its name',
      { isDefaultCalendar: false, name: 'Team holidays' },
      { '@odata.context': context('ada%40contoso.com') },
      'Team holidays',
    ],
    [
      'another calendar without a name',
      { isDefaultCalendar: false },
      { '@odata.context': context('ada%40contoso.com') },
      'Calendar',
    ],
  ];
  it.each(cases)('%s', (_name, calendar, reply, summary) => {
    expect(calendarSummary(calendar, reply)).toBe(summary);
  });
});

describe('event row texts', () => {
  const at = (
    start: string,
    end: string,
    { isAllDay = false, timeZone = 'Pacific Standard Time' } = {},
  ): GraphEvent => ({
    isAllDay,
    start: { dateTime: start, timeZone },
    end: { dateTime: end, timeZone },
  });
  // The tests run at UTC+14 (package.json), with no daylight saving time.
  const cases: Array<[string, GraphEvent, string, string]> = [
    [
      'a half hour in the calendar’s own zone',
      at('2026-03-07T09:00:00.0000000', '2026-03-07T09:30:00.0000000'),
      '07/03',
      '09:00 - 09:30',
    ],
    [
      'all day, in UTC too, keeps its date',
      at('2026-12-24T00:00:00.0000000', '2026-12-25T00:00:00.0000000', { isAllDay: true, timeZone: 'UTC' }),
      '24/12',
      'All day',
    ],
    [
      'a UTC time in the page’s zone',
      at('2026-03-07T09:00:00.0000000', '2026-03-07T09:30:00.0000000', { timeZone: 'UTC' }),
      '07/03',
      '23:00 - 23:30',
    ],
    [
      'a UTC time on the next local day',
      at('2026-01-31T23:15:00.0000000', '2026-02-01T00:45:00.0000000', { timeZone: 'utc' }),
      '01/02',
      '13:15 - 14:45',
    ],
    ['no times at all', {}, '', ' - '],
  ];
  it.each(cases)('%s', (_name, event, date, time) => {
    expect(eventDateText(event)).toBe(date);
    expect(eventTimeText(event)).toBe(time);
  });

  it.each([
    ['https://outlook.office.com/calendar/item/1', 'https://outlook.office.com/calendar/item/1'],
    ['http://intranet.test/e', 'http://intranet.test/e'],
    ['javascript:alert(1)', null],
    ['data:text/html,<script>1</script>', null],
    ['/relative', null],
    [42, null],
  ])('follows the link %s only when it is http or https', (link, followed) => {
    expect(safeLink(link)).toBe(followed);
  });

  it('the day window runs from local midnight to the next', () => {
    const { start, end } = localDayWindow(new Date(2026, 5, 10, 15, 30));
    expect(new Date(start).getTime()).toBe(new Date(2026, 5, 10).getTime());
    expect(new Date(end).getTime()).toBe(new Date(2026, 5, 11).getTime());
  });
});

describe('Graph walks', () => {
  // Replies by address; an address mapped to an Error throws, as a failed request inside the walk would.
  const graph = (replies: Record<string, unknown>) => {
    const asked: string[] = [];
    const get = async (url: string) => {
      asked.push(url);
      const reply = replies[url];
      if (reply instanceof Error) throw reply;
      return reply ?? null;
    };
    return { get, asked };
  };

  it('skips a To Do list without an id and keeps a list whose tasks did not come', async () => {
    const { get, asked } = graph({
      [`${GRAPH}/v1.0/me/todo/lists`]: {
        value: [{ displayName: 'No id' }, { id: 'a', displayName: 'A' }, { id: 'b b' }],
      },
      [`${GRAPH}/v1.0/me/todo/lists/a/tasks`]: { value: [{ title: 'One' }, 'not a task'] },
    });
    const todo = await walkTodo(get, GRAPH);
    expect(Object.keys(todo)).toEqual(['a', 'b b']);
    expect(todo.a!.tasks).toEqual([{ title: 'One' }]);
    expect(todo['b b']!.tasks).toEqual([]);
    expect(asked).toEqual([
      `${GRAPH}/v1.0/me/todo/lists`,
      `${GRAPH}/v1.0/me/todo/lists/a/tasks`,
      `${GRAPH}/v1.0/me/todo/lists/b%20b/tasks`,
    ]);
  });

  it('a failure ends a walk with what was read so far', async () => {
    const window = 'startDateTime=2026-03-07T00%3A00%3A00.000Z&endDateTime=2026-03-08T00%3A00%3A00.000Z';
    const { get } = graph({
      [`${GRAPH}/v1.0/me/calendars`]: {
        value: [{ id: 'one', isDefaultCalendar: true }, { id: 'two' }, { id: 'three' }],
      },
      [`${GRAPH}/v1.0/me/calendars/one/calendarView?${window}`]: {
        '@odata.context': context('ada%40contoso.com'),
        value: [{ subject: 'Stand-up' }],
      },
      [`${GRAPH}/v1.0/me/calendars/two/calendarView?${window}`]: new Error('offline'),
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const calendars = await walkCalendars(get, GRAPH, '2026-03-07T00:00:00.000Z', '2026-03-08T00:00:00.000Z');
    expect(Object.keys(calendars)).toEqual(['one']);
    expect(calendars.one).toMatchObject({ summary: 'ada@contoso.com', events: [{ subject: 'Stand-up' }] });
  });

  it('a lists reply that is no list reads as no lists', async () => {
    const { get } = graph({ [`${GRAPH}/v1.0/me/todo/lists`]: { value: 'nothing' } });
    expect(await walkTodo(get, GRAPH)).toEqual({});
  });
});

describe('Teams', () => {
  beforeEach(() => resetSharedStates());

  function library(context: { app?: { appLaunchId?: string } }, fails = false) {
    const initialize = vi.fn(async () => {
      if (fails) throw new Error('Initialization Failed. No Parent window found.');
    });
    const teams = {
      app: { initialize, getContext: async () => context },
      authentication: {},
    } as unknown as TeamsLibrary;
    return { teams, initialize };
  }

  it('a second start after a successful one does nothing', async () => {
    const { teams, initialize } = library({ app: {} });
    const load = vi.fn(async () => teams);
    const { isInTeams, initializeMsTeams } = useTeams(load);
    await initializeMsTeams();
    await initializeMsTeams();
    expect(isInTeams.value).toBe(true);
    expect(useIsInTeams().value).toBe(true);
    expect(load).toHaveBeenCalledTimes(1);
    expect(initialize).toHaveBeenCalledTimes(1);
  });

  it('outside Teams the start fails quietly, tries again next time and leaves the page outside Teams', async () => {
    const { teams, initialize } = library({}, true);
    const { isInTeams, initializeMsTeams } = useTeams(async () => teams);
    await initializeMsTeams();
    await initializeMsTeams();
    expect(isInTeams.value).toBe(false);
    expect(initialize).toHaveBeenCalledTimes(2);
  });

  const PHONE = 'Mozilla/5.0 (iPhone) TeamsMobile-iOS';
  const DESKTOP = 'Mozilla/5.0 (Windows NT 10.0) Teams/1.6';
  it.each([
    ['a launched app in the phone app', { app: { appLaunchId: 'x' } }, PHONE, true],
    ['the phone app without a launch id', { app: {} }, PHONE, false],
    ['a launched app in Teams on a computer', { app: { appLaunchId: 'x' } }, DESKTOP, false],
    ['an Android agent in other letter case', { app: { appLaunchId: 'x' } }, 'x teamsandroid y', true],
  ])('the phone test: %s', async (_name, context, agent, mobile) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    expect(await isMobileTeams(library(context).teams, agent)).toBe(mobile);
  });

  it('inside Teams notifications never count as enabled, and sign-out leads to the Teams page', () => {
    const granted = { localState: 'granted', remoteState: 'granted' } as Parameters<typeof notificationsEnabled>[0];
    expect(notificationsEnabled(granted, false)).toBe(true);
    expect(notificationsEnabled(granted, true)).toBe(false);
    expect([signedOutPage(true), signedOutPage(false)]).toEqual(['/ms-teams', '/']);
  });
});
