// The application-state store: the INIT_APP reply, the lists the screens derive from it,
// and the local patches applied after the client changed something on the service.
import { computed, hasInjectionContext, inject } from 'vue';
import { useCurrentUser } from '../gateway/auth-state';
import * as derive from './derived';
import { initialize, useDailyAppState, useLastAppRefreshTime } from './initialize';
import * as patch from './mutators';
import type { Label, ViewedMark, Widget } from './types';

export const USE_DAILY = 'USE_DAILY';

function createDaily() {
  const state = useDailyAppState();
  const lastAppRefreshTime = useLastAppRefreshTime();
  const currentUser = useCurrentUser();
  const actual = () => state.value.actual;
  const uid = () => currentUser.value?.uid ?? '';

  const activeOrganization = computed(() => actual().activeOrganization);
  const entries = computed(() => actual().posts ?? []);
  const tasks = computed(() => derive.taskHits(actual()));
  const todayTypeEntries = computed(() => derive.todayTypeEntries(entries.value));
  const myTodayTypeEntries = computed(() => derive.myTodayTypeEntries(entries.value, uid()));
  const collaborators = computed(() => derive.sortedBy(actual().collaborators, (member) => member.displayName));

  return {
    state,
    initialized: computed(() => state.value.initialized),
    lastAppRefreshTime,
    initialize,
    activeOrganization,
    activeOrganizationId: computed(() => activeOrganization.value?.id),
    activeOrganizationCoreBehaviour: computed(() => actual().organizationDailyAttributes?.coreBehaviour?.[0] ?? {}),
    activeOrganizationIntegrations: computed(() => activeOrganization.value?.integrations ?? []),
    organizations: computed(() => derive.sortedBy(actual().organizations, (organization) => organization.name)),
    activeSpace: computed(() => actual().scheduledWorkspaces?.[0]),
    entries,
    todayTypeEntries,
    myTodayTypeEntries,
    todayEntry: computed(() =>
      myTodayTypeEntries.value.find((entry) => derive.sameLocalDay(entry.createdAt?._seconds ?? NaN, new Date())),
    ),
    getMyEntry: (date: Date, dailyType: string) => derive.myEntryOn(entries.value, uid(), date, dailyType),
    tasks,
    myAssignedTasks: computed(() => derive.assignedTo(tasks.value, uid())),
    collaborators,
    inAppReview: computed(() => collaborators.value.find((member) => member.uid === uid())?.inAppReview ?? null),
    collaboratorsIntegration: computed(() => actual().collaboratorsIntegrations ?? {}),
    dailyProfile: computed(() => actual().dailyProfile),
    dailyProfileLabels: computed(() => actual().dailyProfile?.labelsState ?? {}),
    updateDailyProfileLabelsForLabel: (labelId: string, time: ViewedMark) =>
      patch.setLabelLastViewed(actual(), labelId, time),
    notifications: computed(() =>
      (actual().notifications ?? []).filter((notification) => notification.type !== 'report'),
    ),
    // Kept out of the inbox's list; the reports list marks their reports unread.
    reportNotifications: computed(() =>
      (actual().notifications ?? []).filter((notification) => notification.type === 'report'),
    ),
    advancedTools: computed(() => actual().ai?.advanced_tools ?? []),
    goals: computed(() => actual().goals ?? []),
    labels: computed(() => derive.channelList(actual(), uid(), derive.nowTimestamp())),
    membersActivityStats: computed(() => actual().membersActivityStats),
    aiChatSearch: computed(() => actual().aiChatSearch),
    updateLabelInLocalState: (label: Label) => patch.updateLabel(actual(), label),
    setLabelsInLocalState: (labels: readonly Label[]) => patch.setLabels(actual(), labels),
    updateWidgetInLocalState: (widget: Widget, kind: patch.WidgetKind) => patch.updateWidget(actual(), widget, kind),
    addWidgetToLocalState: (widget: Widget, kind: patch.WidgetKind) => patch.addWidget(actual(), widget, kind),
    removeWidgetFromLocalState: (id: string, kind: patch.WidgetKind) => patch.removeWidget(actual(), id, kind),
    existsInTasks: (id: string) => patch.existsInTasks(actual(), id),
    addTaskToLocalState: (task: Widget) => patch.addTask(actual(), task),
    updateTaskInLocalState: (task: Widget) => patch.updateTask(actual(), task),
    mergeTasksInLocalState: (tasks: readonly Widget[]) => patch.mergeTasks(actual(), tasks),
    removeTaskFromLocalState: (id: string) => patch.removeTask(actual(), id),
    updateOrganizationInLocalState: (field: string, value: unknown) => {
      const organization = actual().activeOrganization;
      if (organization) organization[field] = value;
    },
  };
}

export type Daily = ReturnType<typeof createDaily>;

/** The store; components share the instance their root provided, others get a fresh one over the same states. */
export function useDaily(): Daily {
  if (hasInjectionContext()) {
    const provided = inject<Daily | null>(USE_DAILY, null);
    if (provided) return provided;
  }
  return createDaily();
}

export { createDaily };
