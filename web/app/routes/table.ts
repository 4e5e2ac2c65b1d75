// The route table. Names carry the locale suffix; pages load on demand, one chunk per page.
import type { RouteRecordRaw } from 'vue-router';
import { routeName } from '../../core/routes/names';

export type MiddlewareName = 'loggedin' | 'logged-out';

declare module 'vue-router' {
  interface RouteMeta {
    middleware?: MiddlewareName[];
    /** The page's name. */
    title?: string;
    disableHamburger?: boolean;
  }
}

export const APP_CHILDREN: RouteRecordRaw[] = [
  {
    path: 'admin/slack/:labelId?',
    name: routeName('organizationId-app-admin-slack-labelId'),
    component: () => import('../../integrations/slack/SlackPage.vue'),
    meta: { title: 'Slack Integration' },
  },
  {
    path: 'goals',
    name: routeName('organizationId-app-goals'),
    component: () => import('../../tasks/goals/GoalsPage.vue'),
    meta: { title: 'Goals' },
  },
  {
    path: 'goals/discuss',
    name: routeName('organizationId-app-goals-discuss'),
    component: () => import('../../ai/components/GoalChatPage.vue'),
    meta: { title: "Let's discuss your goal" },
  },
  {
    path: 'goals/:id()',
    name: routeName('organizationId-app-goals-id'),
    component: () => import('../../tasks/goals/GoalPage.vue'),
    meta: { title: 'Goal' },
  },
  {
    path: 'inbox',
    name: routeName('organizationId-app-inbox'),
    component: () => import('../../entries/inbox/InboxPage.vue'),
    meta: { title: 'Inbox' },
  },
  {
    path: 'integrations',
    name: routeName('organizationId-app-integrations'),
    component: () => import('../../integrations/overview/IntegrationsPage.vue'),
    meta: { title: 'Integrations' },
  },
  {
    path: 'labels',
    name: routeName('organizationId-app-labels'),
    component: () => import('../../entries/channels/LabelsPage.vue'),
    meta: { title: 'Channels' },
  },
  {
    path: 'labels/:id()',
    name: routeName('organizationId-app-labels-id'),
    component: () => import('../../entries/channels/LabelEditPage.vue'),
    meta: { title: 'Channel settings' },
  },
  {
    path: 'labels/create-label/:name()',
    name: routeName('organizationId-app-labels-create-label-name'),
    component: () => import('../../entries/channels/LabelCreatePage.vue'),
    meta: { title: 'Create a channel' },
  },
  {
    path: 'me',
    name: routeName('organizationId-app-me'),
    component: () => import('../../organization/profile/MePage.vue'),
    meta: { title: 'Settings' },
  },
  {
    path: 'my-day/:id?',
    name: routeName('organizationId-app-my-day-id'),
    component: () => import('../../entries/components/MyDayPage.vue'),
    meta: { title: 'My Day' },
  },
  {
    path: 'my-day/report/:id()',
    name: routeName('organizationId-app-my-day-report-id'),
    component: () => import('../../tasks/reports/Report.vue'),
    meta: { title: 'Report' },
  },
  {
    path: 'note/:id?',
    name: routeName('organizationId-app-note-id'),
    component: () => import('../../entries/components/NotePage.vue'),
    meta: { title: 'Note', disableHamburger: true },
  },
  {
    path: 'onboarding',
    name: routeName('organizationId-app-onboarding'),
    component: () => import('../../entries/onboarding/OnboardingPage.vue'),
    meta: { title: 'Onboarding' },
  },
  {
    path: 'onboarding/channels',
    name: routeName('organizationId-app-onboarding-channels'),
    component: () => import('../../entries/onboarding/OnboardingChannelsPage.vue'),
    meta: { title: 'Onboarding channels' },
  },
  {
    path: 'onboarding/ai-channels',
    name: routeName('organizationId-app-onboarding-ai-channels'),
    component: () => import('../../ai/components/AiChannelsPage.vue'),
    meta: { title: 'Suggested channels' },
  },
  {
    path: 'reports',
    name: routeName('organizationId-app-reports'),
    component: () => import('../../tasks/reports/ReportsPage.vue'),
    meta: { title: 'Reports' },
  },
  {
    path: 'surveys',
    name: routeName('organizationId-app-surveys'),
    component: () => import('../../tasks/surveys/SurveysIndexPage.vue'),
    meta: { title: 'Surveys' },
  },
  {
    path: 'surveys/:id()',
    name: routeName('organizationId-app-surveys-id'),
    component: () => import('../../tasks/surveys/SurveyPage.vue'),
    meta: { title: 'Survey' },
  },
  {
    path: 'surveys/edit/:id()',
    name: routeName('organizationId-app-surveys-edit-id'),
    component: () => import('../../tasks/surveys/SurveyEditPage.vue'),
    meta: { title: 'Edit survey' },
  },
  {
    path: 'tasks',
    name: routeName('organizationId-app-tasks'),
    component: () => import('../../tasks/pages/TasksIndexPage.vue'),
    meta: { title: 'Tasks' },
  },
  {
    path: 'timeline',
    name: routeName('organizationId-app-timeline'),
    component: () => import('../../entries/components/NotesPage.vue'),
    meta: { title: 'Timeline' },
  },
  {
    path: 'timeline/:id()',
    name: routeName('organizationId-app-timeline-id'),
    component: () => import('../../entries/components/PostPage.vue'),
    meta: { title: 'Post' },
  },
  {
    path: 'timeline/report/:id()',
    name: routeName('organizationId-app-timeline-report-id'),
    component: () => import('../../tasks/reports/Report.vue'),
    meta: { title: 'Report' },
  },
  {
    path: 'user/app-auth',
    name: routeName('organizationId-app-user-app-auth'),
    component: () => import('../pages/AppAuthPage.vue'),
  },
];

const signedIn = { middleware: ['loggedin'] as MiddlewareName[] };
const signedOut = { middleware: ['logged-out'] as MiddlewareName[] };

export const ROUTES: RouteRecordRaw[] = [
  { path: '/', name: routeName('index'), component: () => import('../pages/IndexPage.vue'), meta: signedOut },
  { path: '/auth', name: routeName('auth'), component: () => import('../pages/AuthPage.vue'), meta: signedOut },
  {
    path: '/organizations',
    name: routeName('organizations'),
    component: () => import('../../organization/OrganizationsPage.vue'),
    meta: signedIn,
  },
  {
    path: '/invitation',
    name: routeName('invitation'),
    component: () => import('../../organization/InvitationPage.vue'),
    meta: signedIn,
  },
  {
    path: '/jira/oauth/callback',
    name: routeName('jira-oauth-callback'),
    component: () => import('../../integrations/jira/JiraCallbackPage.vue'),
  },
  {
    path: '/ms-redirect',
    name: routeName('ms-redirect'),
    component: () => import('../../integrations/microsoft/MsRedirectPage.vue'),
    meta: { title: 'Microsoft' },
  },
  {
    path: '/ms-teams',
    name: routeName('ms-teams'),
    component: () => import('../../integrations/teams/MsTeamsPage.vue'),
    meta: { title: 'Teams' },
  },
  {
    path: '/app/my-day',
    name: routeName('app-my-day'),
    component: () => import('../pages/ShortLinkPage.vue'),
    meta: signedIn,
  },
  {
    path: '/app/timeline',
    name: routeName('app-timeline'),
    component: () => import('../pages/ShortLinkTimelinePage.vue'),
    meta: signedIn,
  },
  {
    path: '/app/:any(.*)*',
    name: routeName('app-any'),
    component: () => import('../pages/ShortLinkPage.vue'),
    meta: signedIn,
  },
  {
    path: '/:organizationId()/app',
    name: routeName('organizationId-app'),
    component: () => import('../pages/AppLayout.vue'),
    meta: signedIn,
    children: APP_CHILDREN,
  },
];
