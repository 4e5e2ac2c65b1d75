// Notification permissions, the invitation to enable them, push registration and the two daily
// reminders. Local notifications and push messages exist only where the mobile runtime offers them
// (`setMobileNotifications`); a browser or the desktop program stays on the "not enabled" path.
import { computed, hasInjectionContext, inject, type InjectionKey, type Ref } from 'vue';
import { sendAction, type CallableClient } from '../../core/gateway/callables';
import { entriesClient } from '../../core/gateway/callable-client';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';

export const USE_LOCAL_NOTIFICATIONS = 'USE_LOCAL_NOTIFICATIONS' as unknown as InjectionKey<LocalNotifications>;
export const SKIP_NOTIFICATIONS_KEY = 'skipNotifications';
/** What the desktop and a browser report for push messages: there is no push service here. */
export const PUSH_UNSUPPORTED = 'unsupported';

export interface Reminder {
  id: number;
  title: string;
  body: string;
  schedule: { on: { hour: number; minute: number }; repeats: true; allowWhileIdle: true };
  actionTypeId: 'open-daily-entry' | 'open-daily-report';
  extra: Record<string, never>;
}

/** What the mobile runtime supplies; absent everywhere else. */
export interface MobileNotifications {
  checkLocal(): Promise<string>;
  requestLocal(): Promise<string>;
  checkPush(): Promise<string>;
  requestPush(): Promise<string>;
  pushToken(): Promise<string>;
  pending(): Promise<Array<{ id: number }>>;
  cancel(id: number): Promise<void>;
  schedule(reminders: Reminder[]): Promise<void>;
  listen(event: 'notificationReceived' | 'notificationActionPerformed', handler: (payload: unknown) => void): void;
}

let mobile: MobileNotifications | null = null;
let listening = false;

/** The mobile runtime registers its notification plug-ins here at start-up. */
export function setMobileNotifications(platform: MobileNotifications | null): void {
  mobile = platform;
}

export interface NotificationState {
  localState: string;
  remoteState: string;
}

export interface LocalNotifications {
  initialize(): Promise<void>;
  requestPermissions(): Promise<void>;
  skipNotifications: Ref<boolean>;
  notificationState: Ref<NotificationState>;
  scheduledNotifications: Ref<Array<{ id: number }>>;
}

const DEFAULT_HOUR = 9;
const DEFAULT_MINUTE = 0;
const SECOND_REMINDER_OFFSET = 7;
const LAST_HOUR = 23;

/** The two reminders for a "minute hour …" schedule; the second one never moves into the next day. */
export function reminders(schedule: string | undefined, displayName: string | null | undefined): Reminder[] {
  const [minuteField, hourField] = (schedule ?? '').trim().split(/\s+/);
  const minute = Number.parseInt(minuteField ?? '', 10);
  const hour = Number.parseInt(hourField ?? '', 10);
  const at = {
    minute: Number.isInteger(minute) && minute >= 0 && minute < 60 ? minute : DEFAULT_MINUTE,
    hour: Number.isInteger(hour) && hour >= 0 && hour <= LAST_HOUR ? hour : DEFAULT_HOUR,
  };
  const greeting = displayName ? `Hey ${displayName}! ` : '';
  const repeating = (hourOfDay: number) => ({
    on: { hour: hourOfDay, minute: at.minute },
    repeats: true as const,
    allowWhileIdle: true as const,
  });
  return [
    {
      id: 3,
      title: 'Kick-start Your Workday in Halvorn',
      body: `${greeting}Take a moment to plan and reflect.`,
      schedule: repeating(at.hour),
      actionTypeId: 'open-daily-entry',
      extra: {},
    },
    {
      id: 2,
      title: 'Stay in the loop with your team',
      body: `${greeting}Explore your colleagues' updates and insights.`,
      schedule: repeating(Math.min(at.hour + SECOND_REMINDER_OFFSET, LAST_HOUR)),
      actionTypeId: 'open-daily-report',
      extra: {},
    },
  ];
}

/**
 * Whether asking for notifications can change anything: only the mobile runtime has push messages,
 * so elsewhere the inbox offers no button that cannot work.
 */
export const notificationsCanBeEnabled = (state: NotificationState) =>
  mobile !== null && state.remoteState !== PUSH_UNSUPPORTED;

/** Inside Teams no push reaches the page, so notifications never count as enabled there. */
export const notificationsEnabled = (state: NotificationState, inTeams = false) =>
  state.localState === 'granted' && state.remoteState === 'granted' && !inTeams;

function storedSkip(): boolean {
  try {
    return globalThis.localStorage?.getItem(SKIP_NOTIFICATIONS_KEY) === 'true';
  } catch {
    return false;
  }
}

function storeSkip(value: boolean): void {
  try {
    globalThis.localStorage?.setItem(SKIP_NOTIFICATIONS_KEY, String(value));
  } catch {
    // Private mode: the choice lasts as long as the page.
  }
}

export function createLocalNotifications(client: () => Promise<CallableClient> = entriesClient): LocalNotifications {
  const daily = useDaily();
  const user = useCurrentUser();
  const skip = useSharedState('skipNotifications', () => storedSkip());
  const notificationState = useSharedState<NotificationState>('notificationState', () => ({
    localState: 'initial',
    remoteState: 'initial',
  }));
  const scheduledNotifications = useSharedState<Array<{ id: number }>>('scheduledNotifications', () => []);
  // One value for every instance, saved on every change.
  const skipNotifications = computed({
    get: () => skip.value,
    set: (next: boolean) => {
      skip.value = next;
      storeSkip(next);
    },
  });

  async function savePushToken(platform: MobileNotifications): Promise<void> {
    try {
      const token = await platform.pushToken();
      const organizationId = daily.activeOrganizationId.value;
      const reply = await sendAction(await client(), 'dailyInit', 'PROFILE_UPDATE', {
        setOrganizationId: organizationId,
        attributes: { pushNotificationToken: { token, organizationId } },
      });
      const profile = reply.dailyProfile;
      if (profile) daily.state.value.actual.dailyProfile = profile;
    } catch (error) {
      reportError(error);
    }
  }

  async function scheduleReminders(platform: MobileNotifications): Promise<void> {
    for (const pending of await platform.pending()) await platform.cancel(pending.id).catch(() => undefined);
    const schedule = (daily.activeSpace.value?.workflow as Array<{ schedule?: string }> | undefined)?.[0]?.schedule;
    await platform.schedule(reminders(schedule, user.value?.displayName));
    scheduledNotifications.value = await platform.pending();
  }

  async function initialize(): Promise<void> {
    const platform = mobile;
    if (!platform) {
      notificationState.value = { localState: 'granted', remoteState: PUSH_UNSUPPORTED };
      return;
    }
    const [localState, remoteState] = await Promise.all([
      platform.checkLocal().catch(() => 'failed'),
      platform.checkPush().catch(() => 'failed'),
    ]);
    notificationState.value = { localState, remoteState };
    if (localState !== 'granted' || remoteState !== 'granted') return;
    await savePushToken(platform);
    if (listening) return;
    listening = true;
    platform.listen('notificationReceived', (payload) => console.info('notification received', payload));
    platform.listen('notificationActionPerformed', (payload) => console.info('notification action', payload));
  }

  async function requestPermissions(): Promise<void> {
    const platform = mobile;
    if (!platform) {
      notificationState.value = { localState: 'granted', remoteState: PUSH_UNSUPPORTED };
      return initialize();
    }
    try {
      const answer = await platform.requestLocal();
      // Scheduled on every grant, so enabling after the bell read the permissions still sets them.
      if (answer === 'granted') await scheduleReminders(platform);
      notificationState.value = { ...notificationState.value, localState: answer };
    } catch (error) {
      reportError(error);
    }
    try {
      const answer = await platform.requestPush();
      if (answer === 'denied') skipNotifications.value = true;
      else await savePushToken(platform);
      notificationState.value = { ...notificationState.value, remoteState: answer };
    } catch (error) {
      reportError(error);
    }
    await initialize();
  }

  return { initialize, requestPermissions, skipNotifications, notificationState, scheduledNotifications };
}

/** The root's instance, or a new one sharing the same state. */
export function useLocalNotifications(): LocalNotifications {
  const provided = hasInjectionContext() ? inject(USE_LOCAL_NOTIFICATIONS, null) : null;
  return provided ?? createLocalNotifications();
}
