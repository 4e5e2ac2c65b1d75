// Every callable function of the service and the actions the client sends through it.
// Each callable carries its action in one fixed key; this table is the one place that
// knows which key and which functions region.
import { httpsCallable, type Functions } from 'firebase/functions';
import { readReply, type ReplyOf } from './replies';

export const APP_NAME = { OSTRELLE: 'ostrelle', HALVORN: 'halvorn' } as const;

export const CALLABLES = {
  dailyInit: {
    key: 'type',
    actions: [
      'INIT_APP',
      'FETCH_DATA',
      'PROFILE_UPDATE',
      'FETCH_TEAM_ACTIVITY_STATS',
      'GET_ALL_ORGANIZATION_TAGS',
      'UPDATE_ALL_ORGANIZATION_TAGS',
      'REMOVE_WIDGET',
      'FETCH_MY_WIDGETS_BY_LABEL_ID',
      'MARKDOWN_SNAPSHOT',
    ],
  },
  dailyUser: {
    key: 'type',
    actions: [
      'CREATE_CUSTOM_TOKEN',
      'DELETE_USER_STATUS',
      'DELETE_USER_REQUEST',
      'NOTIFY_USER_REGISTRATION',
      'UPDATE_USER_IN_APP_REVIEW',
    ],
  },
  dailyOrganization: {
    key: 'type',
    actions: ['ORGANIZATION_CREATE', 'ORGANIZATION_UPDATE', 'ORGANIZATION_DAILY_UPDATE', 'ORGANIZATION_FETCH_ARCHIVED'],
  },
  dailyInvitation: { key: 'type', actions: ['INVITATION_CREATE', 'INVITATION_GET', 'INVITATION_ACCEPT'] },
  dailyCreate: { key: null, actions: [] },
  dailyGoals: { key: 'actionType', actions: ['ADD_GOAL', 'GET_GOAL', 'FETCH_GOALS', 'UPDATE_GOAL'] },
  dailyReactions: {
    key: 'actionType',
    actions: [
      'ADD_COMMENT',
      'FETCH_COMMENTS',
      'GET_COMMENT',
      'UPDATE_COMMENT',
      'REMOVE_COMMENT',
      'MARK_COMMENT_AS_DELETED',
      'ADD_REACTION',
      'REMOVE_REACTION',
      'FETCH_REACTIONS',
    ],
  },
  dailyAi: { key: 'method', actions: ['AI_CREATE_CHARACTER', 'AI_UPDATE_CHARACTER', 'ALL_REPORTS', 'GET_REPORT'] },
  dailyAiChat: { key: 'method', actions: ['REPORT_ACTION_STORE', 'REPORT_ACTION_GET_ALL'] },
  executeAiTool: { key: null, actions: [] },
  labels: { key: 'actionType', actions: ['UPSERT_LABEL', 'FETCH_LABELS', 'DELETE_LABEL'] },
  // Goes through the default-region client; see `surveysFunctions` in the connection record.
  surveys: { key: 'actionType', actions: ['FETCH_SURVEYS', 'GET_SURVEY', 'UPSERT_SURVEY', 'DELETE_SURVEY'] },
  slackHelpers: {
    key: 'action',
    actions: [
      'get-connected-users',
      'generate-state',
      'check-slack-connected-for-label',
      'send-standup',
      'create-app-home',
      'invite-members-to-channel',
      'remove-slack-integration',
    ],
  },
  JiraCloudFunction: {
    key: 'action',
    actions: [
      'authorize-address',
      'exchange-code',
      'update-cloudId',
      'check-access',
      'delete-access',
      'check-can-delete-jira-task',
      'delete-jira-task',
      'update-jira-task',
    ],
  },
} as const;

export type CallableName = keyof typeof CALLABLES;
export type ActionOf<C extends CallableName> = (typeof CALLABLES)[C]['actions'][number];
export type ActionCallable = {
  [C in CallableName]: (typeof CALLABLES)[C]['key'] extends null ? never : C;
}[CallableName];

/** What the client needs of a functions client: call one callable by name with one JSON object. */
export interface CallableClient {
  call(name: CallableName, data: Record<string, unknown>): Promise<{ data: unknown }>;
}

export function callableClient(functions: Functions): CallableClient {
  return { call: (name, data) => httpsCallable(functions, name)(data) };
}

/** The request object of an action: its fixed key set to the action, then the payload. */
export function actionRequest<C extends ActionCallable>(
  callable: C,
  action: ActionOf<C>,
  payload: Record<string, unknown> = {},
): Record<string, unknown> {
  const key = CALLABLES[callable].key as string;
  return { [key]: action, ...payload };
}

/** Sends one action and reads its reply with the action's reader (see `REPLIES`). */
export async function sendAction<C extends ActionCallable, A extends ActionOf<C>>(
  client: CallableClient,
  callable: C,
  action: A,
  payload: Record<string, unknown> = {},
): Promise<ReplyOf<C, A>> {
  const reply = await client.call(callable, actionRequest(callable, action, payload));
  return readReply(callable, action, reply.data);
}

/** The code of a callable's refusal without the SDK's prefix ("already-exists"), or undefined. */
export function refusalCode(error: unknown): string | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code.replace(/^functions\//, '') : undefined;
}
