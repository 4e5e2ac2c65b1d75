import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DELETE_DELAY_MS } from '../core/widgets/delete-with-undo';
import { JIRA_DELETE_REFUSED } from '../core/widgets/widget-delete';
import { useWidgetOperations, type WidgetOperations } from '../core/widgets/widget-operations';
import { createDaily } from '../core/store/useDaily';
import { useDailyAppState } from '../core/store/initialize';
import { provideFeatures } from '../core/features';
import { jiraMirrorOf } from '../integrations/jira/jira-functions';
import { heldCallables } from './fixtures';

// The app's start-up provides the integrations' Jira functions; so do these tests.
provideFeatures({ jiraMirror: jiraMirrorOf });

function setup() {
  const client = heldCallables();
  const toasts: Array<{ message?: unknown; buttons?: Array<{ text: string; handler: () => void }> }> = [];
  useDailyAppState().value.actual = {
    activeOrganization: { id: 'org' },
    posts: [{ id: 'n1', title: 'A note about the plan', ownerId: 'u1' }],
  };
  const widget = useWidgetOperations({
    daily: createDaily(),
    uid: () => 'u1',
    client: async () => client,
    presentToast: async (toast) => {
      toasts.push(toast as never);
      return { dismiss: async () => undefined };
    },
  });
  const removals = () => client.requests.filter((request) => request.data.type === 'REMOVE_WIDGET');
  return { client, toasts, widget, removals };
}

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms);
}

describe('delete with undo', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('deletes once when "Dismiss" is pressed, and the timer later does nothing', async () => {
    const { client, toasts, widget, removals } = setup();
    widget.deleteWidgetWithSnack({ id: 'n1', title: 'A note about the plan' }, 'note');
    await settle();
    expect(toasts[0]).toMatchObject({ message: 'Deleting: A note abo...', duration: 3500, color: 'dark' });
    expect(toasts[0]!.buttons!.map((button) => button.text)).toEqual(['Dismiss', 'Undo']);
    toasts[0]!.buttons![0]!.handler();
    await settle();
    expect(removals().map((request) => request.data)).toEqual([{ type: 'REMOVE_WIDGET', widgets: ['n1'] }]);
    client.requests[0]!.resolve({ success: true });
    await settle(DELETE_DELAY_MS * 2);
    expect(removals()).toHaveLength(1);
    expect(useDailyAppState().value.actual.posts).toEqual([]);
  });

  it('"Undo" leaves the record on the service and in local state; without a press the timer deletes', async () => {
    const { toasts, widget, removals } = setup();
    widget.deleteWidgetWithSnack({ id: 'n1', title: 'A note' }, 'note');
    await settle();
    toasts[0]!.buttons![1]!.handler();
    await settle(DELETE_DELAY_MS * 2);
    expect(removals()).toHaveLength(0);
    expect(useDailyAppState().value.actual.posts).toHaveLength(1);

    widget.deleteWidgetWithSnack({ id: 'n1', title: 'A note' }, 'note');
    await settle(DELETE_DELAY_MS - 1);
    expect(removals()).toHaveLength(0);
    await settle(1);
    expect(removals()).toHaveLength(1);
  });

  it('sends nothing for a record without an id', async () => {
    const { toasts, widget, client } = setup();
    expect(widget.deleteWidgetWithSnack({ id: null, title: 'x' }, 'note')).toBeUndefined();
    await settle(DELETE_DELAY_MS * 2);
    expect(toasts).toHaveLength(0);
    expect(client.requests).toHaveLength(0);
  });
});

describe('deleting a task mirrored from Jira', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Every request is answered as it arrives: the permission check with `canDelete`, the access check
  // as valid, the rest with success.
  async function deleteTask(kind: 'task' | 'note', canDelete: boolean) {
    const { client, toasts, widget } = setup();
    useDailyAppState().value.actual.tasks = {
      results: [{ hits: [{ document: { id: 't1', title: 'Fix login' }, highlight: {}, text_match: 0 }] }],
    };
    widget.deleteWidgetWithSnack(
      { id: 't1', organizationId: 'org', title: 'Fix login', integrationSource: 'jira' },
      kind,
    );
    await settle();
    toasts[0]!.buttons![0]!.handler();
    const sent: string[] = [];
    for (;;) {
      await settle();
      const pending = client.requests.splice(0);
      if (pending.length === 0) break;
      for (const request of pending) {
        sent.push(String(request.data.action ?? request.data.type));
        const action = request.data.action;
        if (action === 'check-can-delete-jira-task') request.resolve({ success: true, canDelete });
        else if (action === 'check-access') request.resolve({ success: true, valid: true });
        else request.resolve({ success: true });
      }
    }
    const left = useDailyAppState().value.actual.tasks?.results?.[0]?.hits?.map((hit) => hit.document.id);
    return { sent, messages: toasts.slice(1).map((toast) => toast.message), left };
  }

  it.each([
    ['Jira refuses: nothing is deleted', 'task', false, ['check-can-delete-jira-task'], [JIRA_DELETE_REFUSED], ['t1']],
    [
      'Jira allows: deleted on the service, then in Jira',
      'task',
      true,
      ['check-can-delete-jira-task', 'REMOVE_WIDGET', 'check-access', 'delete-jira-task'],
      [],
      [],
    ],
    ['deleted as a note: Jira is not asked', 'note', false, ['REMOVE_WIDGET'], [], ['t1']],
  ] as const)('%s', async (_name, kind, canDelete, requests, messages, left) => {
    expect(await deleteTask(kind, canDelete)).toEqual({ sent: requests, messages, left });
  });
});

describe('property updates', () => {
  it('send at once for status and assignee, and only return the copy for due date and priority', async () => {
    const { widget, client } = setup();
    const task = { id: 't1', organizationId: 'org', properties: {} };
    expect((await widget.updateDueDate(task, '2026-01-01')).properties).toHaveProperty(
      'WORK.dueDate.value',
      '2026-01-01',
    );
    expect((await widget.updatePriority(task, 'HIGH')).properties).toHaveProperty('WORK.priority.value', 'HIGH');
    expect(client.requests).toHaveLength(0);
    void widget.updateAssignee(task, ['u2']);
    await Promise.resolve();
    await Promise.resolve();
    expect(client.requests[0]!.name).toBe('dailyCreate');
    expect(client.requests[0]!.data).toMatchObject({
      id: 't1',
      organizationId: 'org',
      properties: { WORK: { assignee: { value: ['u2'] } } },
    });
  });

  it.each([
    [
      'updateStatus',
      (w: WidgetOperations) => w.updateStatus({ id: null, organizationId: 'org' }, 'TODO', 'Active'),
      'Invalid task or status',
    ],
    [
      'updateAssignee',
      (w: WidgetOperations) => w.updateAssignee({ id: 't', organizationId: 'org' }, null),
      'Invalid task or assignee',
    ],
    [
      'updateDueDate',
      (w: WidgetOperations) => w.updateDueDate({ id: 't' }, '2026-01-01', true),
      'Invalid widget or dueDate',
    ],
    ['updatePriority', (w: WidgetOperations) => w.updatePriority(null as never, null, true), 'Invalid widget.'],
  ])('%s refuses incomplete arguments', async (_name, call, message) => {
    const { widget } = setup();
    await expect(call(widget)).rejects.toThrow(message);
  });
});
