// The Jira functions, each bound to the active organization and `JiraCloudFunction`. None throws:
// a failure becomes false or a result with `success` false, and a line on the console.
import { sendAction } from '../../core/gateway/callables';
import type { JiraMirror, JiraMirrorDeps } from '../../core/widgets/jira-mirror';
import type { EntryWidget } from '../../core/model/records';

type JiraAction =
  'check-access' | 'check-can-delete-jira-task' | 'delete-jira-task' | 'update-jira-task' | 'delete-access';

type JiraReply = import('../../core/gateway/replies').JiraReply;

export const DEFAULT_PROJECT_KEY = 'defaultProjectId';

export interface JiraTaskUpdate {
  success: boolean;
  updatedStatus: unknown;
  updatedTask: unknown;
}

const NOT_UPDATED: JiraTaskUpdate = { success: false, updatedStatus: null, updatedTask: null };

export function jiraFunctions({ client, organizationId }: JiraMirrorDeps) {
  const call = async (action: JiraAction, payload: Record<string, unknown> = {}): Promise<JiraReply> => {
    return sendAction(await client(), 'JiraCloudFunction', action, { organizationId: organizationId(), ...payload });
  };

  async function checkAvailability(): Promise<boolean> {
    try {
      const reply = await call('check-access');
      if (reply.success) return Boolean(reply.valid);
      console.error('Error checking access token');
      return false;
    } catch (error) {
      console.error('Error calling checkAvailability function:', error);
      return false;
    }
  }

  async function checkJiraCanDelete(widgetId: string): Promise<boolean> {
    try {
      const reply = await call('check-can-delete-jira-task', { widgetId });
      if (reply.success) return Boolean(reply.canDelete);
      console.error('Error checking if Jira task can be deleted');
      return false;
    } catch (error) {
      console.error('Error calling checkJiraCanDelete function:', error);
      return false;
    }
  }

  async function deleteJiraTask(widgetId: string): Promise<{ success: boolean }> {
    if (!(await checkAvailability())) return { success: false };
    try {
      if ((await call('delete-jira-task', { widgetId })).success) return { success: true };
      console.error('Error deleting Jira task');
      return { success: false };
    } catch (error) {
      console.error('Error calling deleteJiraTask function:', error);
      return { success: false };
    }
  }

  async function updateJiraTask(widget: EntryWidget): Promise<JiraTaskUpdate> {
    if (widget.integrationSource !== 'jira' || !(await checkAvailability())) return NOT_UPDATED;
    try {
      const reply = await call('update-jira-task', { widget });
      if (reply.success) return { success: true, updatedStatus: reply.updatedStatus, updatedTask: reply.updatedTask };
      console.error('Error updating Jira task');
      return NOT_UPDATED;
    } catch (error) {
      console.error('Error calling updateJiraTask function:', error);
      return NOT_UPDATED;
    }
  }

  async function deleteAccess(): Promise<{ success: boolean }> {
    if (!(await checkAvailability())) return { success: false };
    try {
      if ((await call('delete-access')).success) {
        localStorage.removeItem(DEFAULT_PROJECT_KEY);
        return { success: true };
      }
      console.error('Error deleting access');
      return { success: false };
    } catch (error) {
      console.error('Error calling deleteAccess function:', error);
      return { success: false };
    }
  }

  return { checkAvailability, checkJiraCanDelete, deleteJiraTask, updateJiraTask, deleteAccess };
}

/** The functions as the widget operations and sign-out call them. */
export function jiraMirrorOf(deps: JiraMirrorDeps): JiraMirror {
  const jira = jiraFunctions(deps);
  return {
    update: (widget) => jira.updateJiraTask(widget),
    mayDelete: (widget) => jira.checkJiraCanDelete(widget.id),
    remove: (widget) => jira.deleteJiraTask(widget.id),
    deleteAccess: () => jira.deleteAccess(),
  };
}
