// What the To Do and calendar views and the AI tool make of Graph's replies. Every reply is read
// into these shapes here, once; names, subjects, titles and links stay text from outside.

export interface GraphCalendar {
  id?: string;
  name?: string;
  isDefaultCalendar?: boolean;
  [field: string]: unknown;
}

export interface GraphEvent {
  subject?: string;
  webLink?: string;
  isAllDay?: boolean;
  start?: { dateTime?: string; timeZone?: string };
  end?: { dateTime?: string; timeZone?: string };
  [field: string]: unknown;
}

export interface GraphTodoList {
  id?: string;
  displayName?: string;
  [field: string]: unknown;
}

export interface GraphTodoTask {
  title?: string;
  [field: string]: unknown;
}

export interface CalendarEntry {
  events: GraphEvent[];
  calendar: GraphCalendar;
  summary: string;
}

export interface TodoEntry {
  tasks: GraphTodoTask[];
  taskList: GraphTodoList;
}

export type CalendarMap = Record<string, CalendarEntry>;
export type TodoMap = Record<string, TodoEntry>;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The objects of a reply's `value` list; anything else reads as none. */
export function replyValues<T>(reply: unknown): T[] {
  if (!isRecord(reply) || !Array.isArray(reply.value)) return [];
  return reply.value.filter(isRecord) as T[];
}

/** The record's id when it is a non-empty text. */
export const idOf = (record: { id?: unknown }): string | null =>
  typeof record.id === 'string' && record.id !== '' ? record.id : null;

/** The owner's user name in a reply's "@odata.context" (its users('…') part, URL-decoded), or null. */
export function userNameFromContext(context: unknown): string | null {
  if (typeof context !== 'string') return null;
  const match = /users\('([^']*)'/.exec(context);
  if (!match) return null;
  try {
    return decodeURIComponent(match[1]!);
  } catch {
    return null;
  }
}

export function calendarSummary(calendar: GraphCalendar, reply: unknown): string {
  if (calendar.isDefaultCalendar === true) {
    return userNameFromContext(isRecord(reply) ? reply['@odata.context'] : null) ?? 'Calendar';
  }
  return typeof calendar.name === 'string' && calendar.name !== '' ? calendar.name : 'Calendar';
}

// Graph's date-times are wall-clock texts ("2026-12-17T09:00:00.0000000") in the zone named beside
// them, UTC unless the request asked for another. A timed event in UTC is shown in the page's own
// zone, as the user's calendar shows it; any other text (and an all-day event's date) as it reads.
const WALL_CLOCK = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/;

interface ClockParts {
  day: string;
  month: string;
  hours: string;
  minutes: string;
}

const two = (value: number): string => String(value).padStart(2, '0');

function clockOf(time: { dateTime?: string; timeZone?: unknown } | undefined, allDay: boolean): ClockParts | null {
  const text = time?.dateTime;
  const found = typeof text === 'string' ? WALL_CLOCK.exec(text) : null;
  if (!found) return null;
  const [, year, month, day, hours, minutes] = found as unknown as [string, string, string, string, string, string];
  if (allDay || typeof time?.timeZone !== 'string' || time.timeZone.toUpperCase() !== 'UTC') {
    return { day, month, hours, minutes };
  }
  const local = new Date(Date.UTC(+year, +month - 1, +day, +hours, +minutes));
  return {
    day: two(local.getDate()),
    month: two(local.getMonth() + 1),
    hours: two(local.getHours()),
    minutes: two(local.getMinutes()),
  };
}

/** "DD/MM" of the event's start, or the empty text. */
export function eventDateText(event: GraphEvent): string {
  const start = clockOf(event.start, event.isAllDay === true);
  return start ? `${start.day}/${start.month}` : '';
}

/** "All day", or the start and end as "HH:mm" joined by " - ". */
export function eventTimeText(event: GraphEvent): string {
  if (event.isAllDay === true) return 'All day';
  return [clockOf(event.start, false), clockOf(event.end, false)]
    .map((time) => (time ? `${time.hours}:${time.minutes}` : ''))
    .join(' - ');
}

/** The event's link when it is an http or https address; any other scheme is not followed. */
export function safeLink(link: unknown): string | null {
  if (typeof link !== 'string') return null;
  try {
    const { protocol } = new URL(link);
    return protocol === 'https:' || protocol === 'http:' ? link : null;
  } catch {
    return null;
  }
}

export const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

/** Start and end of the local day holding `now`, as ISO 8601 texts. */
export function localDayWindow(now: Date): { start: string; end: string } {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return { start: start.toISOString(), end: end.toISOString() };
}

type Get = (url: string) => Promise<unknown>;

/**
 * To Do: the lists, then each list's tasks one after the other, a list without an id skipped. A read
 * that throws is logged and ends the walk with the lists read so far.
 */
export async function walkTodo(get: Get, graphUrl: string): Promise<TodoMap> {
  const found: TodoMap = {};
  try {
    const lists = replyValues<GraphTodoList>(await get(`${graphUrl}/v1.0/me/todo/lists`));
    for (const taskList of lists) {
      const id = idOf(taskList);
      if (!id) continue;
      const reply = await get(`${graphUrl}/v1.0/me/todo/lists/${encodeURIComponent(id)}/tasks`);
      found[id] = { tasks: replyValues<GraphTodoTask>(reply), taskList };
    }
  } catch (error) {
    console.error('Reading the To Do lists failed:', error);
  }
  return found;
}

/** The calendars and each one's events in the window, one after the other, as `walkTodo` does. */
export async function walkCalendars(get: Get, graphUrl: string, start: string, end: string): Promise<CalendarMap> {
  const found: CalendarMap = {};
  try {
    const calendars = replyValues<GraphCalendar>(await get(`${graphUrl}/v1.0/me/calendars`));
    const window = `startDateTime=${encodeURIComponent(start)}&endDateTime=${encodeURIComponent(end)}`;
    for (const calendar of calendars) {
      const id = idOf(calendar);
      if (!id) continue;
      const reply = await get(`${graphUrl}/v1.0/me/calendars/${encodeURIComponent(id)}/calendarView?${window}`);
      found[id] = { events: replyValues<GraphEvent>(reply), calendar, summary: calendarSummary(calendar, reply) };
    }
  } catch (error) {
    console.error('Reading the calendars failed:', error);
  }
  return found;
}
