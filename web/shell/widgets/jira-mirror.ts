// A task mirrored from Jira: its status changes go to Jira as well, and deleting it asks Jira first
// whether the user may, then deletes it there too.
import { sendAction, type CallableClient } from '../gateway/callables';
import type { EntryWidget } from '../model/records';

type JiraAction = 'update-jira-task' | 'check-can-delete-jira-task' | 'delete-jira-task';

export function isJiraTask(widget: Pick<EntryWidget, 'integrationSource'>): boolean {
  return widget.integrationSource === 'jira';
}

export function jiraMirror(client: () => Promise<CallableClient>) {
  const call = async <R>(action: JiraAction, payload: Record<string, unknown>) =>
    sendAction<'JiraCloudFunction', R>(await client(), 'JiraCloudFunction', action, payload);
  const target = (widget: EntryWidget) => ({ organizationId: widget.organizationId, widgetId: widget.id });

  return {
    update: (widget: EntryWidget) => call('update-jira-task', { organizationId: widget.organizationId, widget }),
    mayDelete: async (widget: EntryWidget) =>
      Boolean((await call<{ canDelete?: boolean }>('check-can-delete-jira-task', target(widget)))?.canDelete),
    remove: (widget: EntryWidget) => call('delete-jira-task', target(widget)),
  };
}

export type JiraMirror = ReturnType<typeof jiraMirror>;
