// Saving a new task from a title: assigned to the user, in the given status.
import { useI18n } from 'vue-i18n';
import { useWidgetOperations } from '../../core/widgets/widget-operations';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { showToast } from '../../core/layout/toaster';
import { initialWorkProperties, TaskStatusId } from '../../core/model/work-items';
import { reportError } from '../../core/report-error';
import { useDaily } from '../../core/store/useDaily';
import type { Widget } from '../../core/store/types';
import { statusCategoryOf } from '../model/status';
import { SAVE_TASK_FAILED } from '../model/task';

export interface SaveTaskOptions {
  onSuccess?: (task: Widget) => unknown;
}

/** The `dailyCreate` request of a new task. */
export function newTaskRequest(
  title: string,
  statusId: string,
  organizationId: string | undefined,
  uid: string | null | undefined,
) {
  const work = initialWorkProperties(uid);
  work.status.value = { id: statusId, category: statusCategoryOf(statusId) } as typeof work.status.value;
  return {
    id: null,
    title,
    organizationId,
    properties: { WORK: work },
    attributes: { daily: { type: 'task' } },
  };
}

export function useTaskSaving() {
  const { t } = useI18n();
  const daily = useDaily();
  const user = useCurrentUser();
  const widget = useWidgetOperations();

  async function saveTask(
    title: string,
    statusId: string = TaskStatusId.ToDo,
    options: SaveTaskOptions = {},
  ): Promise<Widget | undefined> {
    if (!title) return undefined;
    try {
      const reply = await widget.store(
        newTaskRequest(title, statusId, daily.activeOrganizationId.value, user.value?.uid),
      );
      if (!reply?.success || !reply.widget) throw new Error(SAVE_TASK_FAILED);
      daily.addTaskToLocalState(reply.widget);
      await options.onSuccess?.(reply.widget);
      showToast(t('tasks.taskSaved'), { color: 'success' }).catch(reportError);
      return reply.widget;
    } catch (error) {
      reportError(error);
      showToast(t('general.toastAlertWarning'), { color: 'danger' }).catch(reportError);
      return undefined;
    }
  }

  return { saveTask };
}
