// Which reports this user has opened, shared by the list and the report page.
import { computed, watch } from 'vue';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import { openedReportsKey, openedReportsText, readOpenedReports, unreadReportIds } from './report-list';

export function useOpenedReports() {
  const user = useCurrentUser();
  const daily = useDaily();
  const opened = useSharedState<{ uid: string; ids: Set<string> }>('openedReports', () => ({
    uid: '',
    ids: new Set(),
  }));
  watch(
    () => user.value?.uid ?? '',
    (uid) => {
      if (uid && opened.value.uid !== uid) opened.value = { uid, ids: readOpenedReports(localStorage, uid) };
    },
    { immediate: true },
  );

  const unread = computed(() => unreadReportIds(daily.reportNotifications.value, opened.value.ids));

  function markOpened(reportId: string) {
    const uid = opened.value.uid;
    if (!uid || opened.value.ids.has(reportId)) return;
    const text = openedReportsText(opened.value.ids, reportId);
    opened.value = { uid, ids: new Set(JSON.parse(text) as string[]) };
    try {
      localStorage.setItem(openedReportsKey(uid), text);
    } catch (error) {
      reportError(error);
    }
  }

  return { unread, markOpened };
}
