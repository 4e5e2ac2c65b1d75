// `useSlack`: the Slack callable, the workspace's connected users and the install state, both read
// when an organization is active and again whenever it changes. The Slack page provides one
// instance to its children; a child without one makes its own.
import {
  computed,
  getCurrentScope,
  inject,
  onScopeDispose,
  provide,
  ref,
  watch,
  type InjectionKey,
  type Ref,
} from 'vue';
import { entriesClient } from '../../core/gateway/callable-client';
import { sendAction, type ActionOf } from '../../core/gateway/callables';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import type { SlackAuthState, SlackUser } from './slack-records';

export type AsyncStatus = 'idle' | 'pending' | 'success' | 'error';

const INSTALL_POLL_MS = 3000;
const INSTALL_WATCH_MS = 10 * 60 * 1000;

export async function slackFn<A extends ActionOf<'slackHelpers'>>(action: A, payload: Record<string, unknown>) {
  return sendAction(await entriesClient(), 'slackHelpers', action, payload);
}

function asyncData<T>(load: (organizationId: string) => Promise<T>, empty: T, organizationId: Ref<string | undefined>) {
  const data = ref(empty) as Ref<T>;
  const status = ref<AsyncStatus>('idle');
  let run = 0;
  // A quiet read keeps what is shown (and its status) until the answer comes.
  async function refresh(quiet = false): Promise<void> {
    const id = organizationId.value;
    const mine = ++run;
    if (!id) {
      data.value = empty;
      status.value = 'success';
      return;
    }
    if (!quiet || status.value !== 'success') status.value = 'pending';
    try {
      const value = await load(id);
      if (mine !== run) return;
      data.value = value;
      status.value = 'success';
    } catch (error) {
      if (mine !== run) return;
      if (!quiet) status.value = 'error';
      reportError(error);
    }
  }
  watch(organizationId, () => void refresh(), { immediate: true });
  return { data, status, refresh };
}

function createSlack() {
  const daily = useDaily();
  const organizationId = daily.activeOrganizationId;
  const users = asyncData<SlackUser[]>(
    async (id) => slackFn('get-connected-users', { organizationId: id }),
    [],
    organizationId,
  );
  const auth = asyncData<{ data: SlackAuthState }>(
    async (id) => ({ data: await slackFn('generate-state', { organizationId: id }) }),
    { data: {} },
    organizationId,
  );
  const refreshQuietly = () => Promise.all([users.refresh(true), auth.refresh(true)]);

  // While an install started from here is pending, Slack is read again every few seconds until the
  // installation is there (or for at most ten minutes), since no page reload tells of it.
  let poll: ReturnType<typeof setInterval> | undefined;
  const stopPoll = () => {
    if (poll !== undefined) clearInterval(poll);
    poll = undefined;
  };
  function watchInstall() {
    stopPoll();
    const until = Date.now() + INSTALL_WATCH_MS;
    poll = setInterval(() => {
      if (auth.data.value.data.installation?.id || Date.now() > until) stopPoll();
      else void refreshQuietly();
    }, INSTALL_POLL_MS);
  }
  if (getCurrentScope()) onScopeDispose(stopPoll);
  return {
    slackFn,
    connectedUsers: users.data,
    connectedUsersStatus: users.status,
    slackAuthState: auth.data,
    slackAuthStateStatus: auth.status,
    installation: computed(() => auth.data.value.data.installation),
    refresh: () => Promise.all([users.refresh(), auth.refresh()]),
    refreshQuietly,
    watchInstall,
  };
}

export type Slack = ReturnType<typeof createSlack>;

const SLACK_KEY: InjectionKey<Slack> = Symbol('useSlack');

/** The page's instance, provided to its children. */
export function provideSlack(): Slack {
  const slack = createSlack();
  provide(SLACK_KEY, slack);
  return slack;
}

export function useSlack(): Slack {
  return inject(SLACK_KEY, null) ?? createSlack();
}

/** The Slack page's shared states. */
export function useSlackPageState() {
  return {
    slackIntegrationStep: useSharedState<number>('slackIntegrationStep', () => 1),
    selectedUserIds: useSharedState<string[]>('selectedUserIds', () => []),
    selectAll: useSharedState<boolean>('selectAll', () => true),
  };
}
