// The callable functions of the service and the actions each answers, for the web client and the local
// service alike: both build from this file (the service's build copies it into its sources). Each
// callable carries its action in one fixed key; `hostedOnly` names actions the hosted service answers
// and the local one does not. Plain TypeScript without imports, so that either build takes it as it is.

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
  labels: {
    key: 'actionType',
    actions: ['UPSERT_LABEL', 'FETCH_LABELS', 'DELETE_LABEL'],
    hostedOnly: ['FETCH_LABELS'],
  },
  // The client reaches this one through its default-region functions client.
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

/** The actions of a callable that the local service answers. */
export type ServedAction<C extends ActionCallable> = (typeof CALLABLES)[C] extends { hostedOnly: readonly (infer H)[] }
  ? Exclude<ActionOf<C>, H>
  : ActionOf<C>;
