// What a task row does to the service: save a task from its "create" button and toggle completion.
import type { Daily } from '../../core/store/useDaily';
import type { Widget } from '../../core/store/types';
import { documentOf } from '../../core/model/entry-document';
import type { WidgetOperations } from '../../core/widgets/widget-operations';
import { StatusCategory, TaskStatusId } from '../../core/model/work-items';
import { taskStatusId } from '../model/status';
import { ORGANIZATION_REQUIRED, SAVE_TASK_FAILED, isSaved, type TaskRecord } from '../model/task';

type WidgetOps = Pick<WidgetOperations, 'store' | 'updateStatus'>;
type TaskState = Pick<Daily, 'addTaskToLocalState' | 'updateTaskInLocalState'>;

/** The request of a row's save: the document object itself, and only the parts the task has. */
export function rowSaveRequest(task: TaskRecord): Record<string, unknown> {
  const request: Record<string, unknown> = {
    id: task.id ?? null,
    title: task.title,
    organizationId: task.organizationId,
  };
  const document = task.content === undefined && task.contentAsJsonString === undefined ? null : documentOf(task);
  if (document) request.content = document;
  if (task.properties) request.properties = task.properties;
  if (task.attributes) request.attributes = task.attributes;
  return request;
}

export async function saveTaskRow(task: TaskRecord, ops: WidgetOps, state: TaskState): Promise<Widget> {
  if (!task.organizationId) throw new Error(ORGANIZATION_REQUIRED);
  const reply = await ops.store(rowSaveRequest(task));
  if (!reply?.success || !reply.widget) throw new Error(SAVE_TASK_FAILED);
  if (isSaved(task)) state.updateTaskInLocalState(reply.widget);
  else state.addTaskToLocalState(reply.widget);
  return reply.widget;
}

export interface StatusChange {
  task: TaskRecord;
  status: string;
  fromStatus: string | undefined;
}

/** Completed goes back to Todo (never to the status before completion); anything else is completed. */
export async function toggleCompletion(task: TaskRecord, ops: WidgetOps): Promise<StatusChange> {
  const fromStatus = taskStatusId(task);
  if (fromStatus === TaskStatusId.Completed) {
    const updated = await ops.updateStatus(task, TaskStatusId.ToDo, StatusCategory.Active);
    return { task: updated as TaskRecord, status: TaskStatusId.ToDo, fromStatus };
  }
  const updated = await ops.updateStatus(task, TaskStatusId.Completed, StatusCategory.Completed);
  return { task: updated as TaskRecord, status: TaskStatusId.Completed, fromStatus };
}
