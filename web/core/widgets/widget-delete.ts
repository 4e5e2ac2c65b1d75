// Deleting an entry or a task behind the undo toast: a Jira task only when Jira allows it, then
// the record on the service and in local state.
import { reportError } from '../report-error';
import type { Daily } from '../store/useDaily';
import type { EntryWidget } from '../model/records';
import { deleteWithUndo, type UndoToast } from './delete-with-undo';
import { isJiraTask, type JiraMirror } from './jira-mirror';
import type { WidgetCalls } from './widget-calls';

export type WidgetKind = 'today' | 'note' | 'task';

export const JIRA_DELETE_REFUSED = 'You do not have permission to delete this Jira task.';

export type PresentToast = (toast: UndoToast | Record<string, unknown>) => Promise<{ dismiss: () => Promise<unknown> }>;

export function widgetDeletion(
  daily: Daily,
  presentToast: PresentToast,
  calls: Pick<WidgetCalls, 'dailyInit' | 'refetchMembersActivityStats'>,
  jira: JiraMirror,
) {
  async function removeWidget(widget: EntryWidget & { id: string }, kind: WidgetKind): Promise<void> {
    const isJira = kind === 'task' && isJiraTask(widget);
    if (isJira && !(await jira.mayDelete(widget))) {
      await presentToast({ message: JIRA_DELETE_REFUSED, color: 'warning', position: 'bottom', duration: 2000 });
      return;
    }
    await calls.dailyInit('REMOVE_WIDGET', { widgets: [widget.id] });
    if (kind === 'today') calls.refetchMembersActivityStats().catch(reportError);
    if (kind === 'task') {
      if (isJira) await jira.remove(widget);
      daily.removeTaskFromLocalState(widget.id);
    } else {
      daily.removeWidgetFromLocalState(widget.id, kind);
    }
  }

  function deleteWidgetWithSnack(widget: EntryWidget, kind: WidgetKind) {
    if (!widget?.id) return undefined;
    const target = widget as EntryWidget & { id: string };
    return deleteWithUndo(target.title, () => removeWidget(target, kind), presentToast, reportError);
  }

  return { deleteWidgetWithSnack };
}
