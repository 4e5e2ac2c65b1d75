// Follows a tapped notification with the page's router, comments, store and task modal.
import { useRouter } from 'vue-router';
import { reportError } from '../../core/report-error';
import { useDaily } from '../../core/store/useDaily';
import { TASKS_TARGET, useWidgetLoader } from '../../core/store/widget-loader';
import type { Widget } from '../../core/store/types';
import { openTaskModal } from '../../tasks/task-modal';
import { useComments } from '../comments/useComments';
import { handleNotification, type AppNotification } from './notification';

export function useOpenNotification() {
  const router = useRouter();
  const daily = useDaily();
  const loader = useWidgetLoader();
  const { getComment } = useComments();

  async function findTask(id: string): Promise<Widget | undefined> {
    const known = daily.tasks.value.find((hit) => hit.document.id === id)?.document;
    if (known || !loader) return known;
    const rows = await loader.fetchData([id], [], TASKS_TARGET);
    const row = rows.find((candidate) => candidate.id === id && candidate.data);
    return row?.data ? { ...row.data, id } : undefined;
  }

  return (notification: AppNotification): Promise<boolean> =>
    handleNotification(notification, {
      push: (path) => router.push(path),
      getComment,
      openTask: async (id) => {
        const task = await findTask(id);
        if (task) await openTaskModal(task);
      },
    }).catch((error) => {
      reportError(error);
      return false;
    });
}
