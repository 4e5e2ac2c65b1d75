// The To Do and calendar reads of Graph with a connected account's token, and the Microsoft
// context the views and the AI tool read: today's calendars and the To Do lists.
import { useRuntimeConfig } from '../../core/config/runtime';
import { trimSlash } from './config';
import { localDayWindow, walkCalendars, walkTodo, type CalendarMap, type TodoMap } from './graph-rules';
import { useMicrosoftAuth } from './useMicrosoftAuth';

export interface MicrosoftContext {
  calendars: CalendarMap;
  todo: TodoMap;
}

const graphUrl = (): string => trimSlash(useRuntimeConfig().microsoft.graphUrl);

export function useMicrosoftTodo() {
  const { callEndpoint } = useMicrosoftAuth();
  const getMSTodoTasks = (accessToken: string): Promise<TodoMap> =>
    walkTodo((url) => callEndpoint(url, accessToken), graphUrl());
  return { getMSTodoTasks };
}

export function useMicrosoftCalendar() {
  const { callEndpoint } = useMicrosoftAuth();
  const getCalendarEvents = (accessToken: string, start: string, end: string): Promise<CalendarMap> =>
    walkCalendars((url) => callEndpoint(url, accessToken), graphUrl(), start, end);
  return { getCalendarEvents };
}

export function useMicrosoftContext() {
  const { acquireTokenSilent } = useMicrosoftAuth();
  const { getMSTodoTasks } = useMicrosoftTodo();
  const { getCalendarEvents } = useMicrosoftCalendar();

  async function getMSContext(): Promise<MicrosoftContext | null> {
    const token = await acquireTokenSilent();
    if (!token?.accessToken) return null;
    const today = localDayWindow(new Date());
    const calendars = await getCalendarEvents(token.accessToken, today.start, today.end);
    const todo = await getMSTodoTasks(token.accessToken);
    return { calendars, todo };
  }

  async function getMSCalendarEvents(start: string, end: string): Promise<CalendarMap | null> {
    const token = await acquireTokenSilent();
    if (!token?.accessToken) return null;
    return getCalendarEvents(token.accessToken, start, end);
  }

  return { getMSContext, getMSCalendarEvents };
}
