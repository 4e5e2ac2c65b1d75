// The callables of the local service. Each maps its actions to one handler; the names, keys and
// actions are the table the web client shares (contract/callables.ts), so that a callable here
// that lacks an action of the table, or has one more, does not compile. The frame in
// framework/callable.ts does the login and action checks for all of them.
import { actionCallable, plainCallable, writes } from "./framework/callable";
import {
  dailyCreate as createOrUpdateWidget,
  fetchData,
  fetchMyWidgetsByLabelId,
  removeWidgets,
} from "./actions/widgets";
import { initApp, profileUpdate, fetchTeamActivityStats } from "./actions/init";
import {
  notifyUserRegistration,
  createCustomToken,
  deleteUserStatus,
  deleteUserRequest,
  updateUserInAppReview,
} from "./actions/user";
import { markdownSnapshot } from "./actions/snapshot";
import {
  organizationCreate,
  organizationUpdate,
  organizationDailyUpdate,
  organizationFetchArchived,
} from "./actions/organization";
import { upsertLabel, deleteLabel } from "./actions/labels";
import { invitationCreate, invitationGet, invitationAccept } from "./actions/invitation";
import { getAllOrganizationTags, updateAllOrganizationTags } from "./actions/tags";
import * as reactions from "./actions/reactions";
import { executeAiTool as runServiceAiTool } from "./actions/ai_tools";
import { addGoal, getGoal, fetchGoals, updateGoal } from "./actions/goals";
import { allReports, getReport, storeReportAction, getAllReportActions } from "./actions/reports";
import { createCharacter, updateCharacter } from "./actions/agents";
import { fetchSurveys, getSurvey, upsertSurvey, deleteSurvey } from "./actions/surveys";
import * as slack from "./actions/slack";
import * as jira from "./actions/jira";
import { settings } from "./settings";
import { onRequest } from "firebase-functions/v2/https";

export const dailyInit = actionCallable("dailyInit", {
  INIT_APP: initApp,
  FETCH_DATA: fetchData,
  REMOVE_WIDGET: writes(removeWidgets),
  FETCH_MY_WIDGETS_BY_LABEL_ID: fetchMyWidgetsByLabelId,
  PROFILE_UPDATE: writes(profileUpdate),
  GET_ALL_ORGANIZATION_TAGS: getAllOrganizationTags,
  UPDATE_ALL_ORGANIZATION_TAGS: writes(updateAllOrganizationTags),
  FETCH_TEAM_ACTIVITY_STATS: fetchTeamActivityStats,
  MARKDOWN_SNAPSHOT: markdownSnapshot,
});

export const dailyCreate = plainCallable(writes(createOrUpdateWidget));

export const dailyUser = actionCallable("dailyUser", {
  NOTIFY_USER_REGISTRATION: notifyUserRegistration,
  CREATE_CUSTOM_TOKEN: createCustomToken,
  DELETE_USER_STATUS: deleteUserStatus,
  DELETE_USER_REQUEST: deleteUserRequest,
  UPDATE_USER_IN_APP_REVIEW: updateUserInAppReview,
});

export const dailyOrganization = actionCallable("dailyOrganization", {
  ORGANIZATION_CREATE: organizationCreate,
  ORGANIZATION_UPDATE: organizationUpdate,
  ORGANIZATION_DAILY_UPDATE: writes(organizationDailyUpdate),
  ORGANIZATION_FETCH_ARCHIVED: organizationFetchArchived,
});

export const dailyInvitation = actionCallable("dailyInvitation", {
  INVITATION_CREATE: writes(invitationCreate),
  INVITATION_GET: invitationGet,
  INVITATION_ACCEPT: invitationAccept,
});

export const labels = actionCallable("labels", {
  UPSERT_LABEL: writes(upsertLabel),
  DELETE_LABEL: writes(deleteLabel),
});

export const dailyReactions = actionCallable("dailyReactions", {
  ADD_COMMENT: writes(reactions.addComment),
  FETCH_COMMENTS: reactions.fetchComments,
  GET_COMMENT: reactions.getComment,
  UPDATE_COMMENT: writes(reactions.updateComment),
  REMOVE_COMMENT: writes(reactions.removeComment),
  MARK_COMMENT_AS_DELETED: writes(reactions.markCommentAsDeleted),
  ADD_REACTION: writes(reactions.addReaction),
  REMOVE_REACTION: writes(reactions.removeReaction),
  FETCH_REACTIONS: reactions.fetchReactions,
});
export const executeAiTool = plainCallable(runServiceAiTool);

export const dailyGoals = actionCallable("dailyGoals", {
  ADD_GOAL: writes(addGoal),
  GET_GOAL: getGoal,
  FETCH_GOALS: fetchGoals,
  UPDATE_GOAL: writes(updateGoal),
});

export const dailyAi = actionCallable("dailyAi", {
  ALL_REPORTS: allReports,
  GET_REPORT: getReport,
  AI_CREATE_CHARACTER: writes(createCharacter),
  AI_UPDATE_CHARACTER: writes(updateCharacter),
});

export const dailyAiChat = actionCallable("dailyAiChat", {
  REPORT_ACTION_STORE: writes(storeReportAction),
  REPORT_ACTION_GET_ALL: getAllReportActions,
});

// The web client reaches this one through its default-region functions client.
export const surveys = actionCallable(
  "surveys",
  {
    FETCH_SURVEYS: fetchSurveys,
    GET_SURVEY: getSurvey,
    UPSERT_SURVEY: writes(upsertSurvey),
    DELETE_SURVEY: writes(deleteSurvey),
  },
  settings.surveysRegion,
);

export const slackHelpers = actionCallable("slackHelpers", {
  "get-connected-users": slack.getConnectedUsers,
  "generate-state": writes(slack.generateState),
  "check-slack-connected-for-label": slack.checkSlackConnectedForLabel,
  "send-standup": writes(slack.sendStandup),
  "create-app-home": writes(slack.createAppHome),
  "invite-members-to-channel": writes(slack.inviteMembersToChannel),
  "remove-slack-integration": writes(slack.removeSlackIntegration),
});

// Slack sends the browser here at the end of an install.
export const slackRedirect = onRequest({ region: settings.region }, slack.slackRedirectHandler);

// Jira sends the browser here with the sign-in's code.
export const jiraRedirect = onRequest({ region: settings.region }, jira.jiraRedirectHandler);

export const JiraCloudFunction = actionCallable("JiraCloudFunction", {
  "authorize-address": writes(jira.authorizeAddress),
  "exchange-code": writes(jira.exchangeCode),
  "update-cloudId": writes(jira.updateCloudId),
  "check-access": jira.checkAccess,
  "delete-access": jira.deleteAccess,
  "check-can-delete-jira-task": jira.checkCanDeleteJiraTask,
  "delete-jira-task": writes(jira.deleteJiraTask),
  "update-jira-task": writes(jira.updateJiraTask),
});
