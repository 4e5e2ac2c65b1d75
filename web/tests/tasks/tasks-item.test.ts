import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import TasksItem from '../../tasks/components/TasksItem.vue';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import { useDaily } from '../../core/store/useDaily';
import { ORG, UID, answeringClient, mountWithMessages, signedInWith, stamp, taskHit } from './helpers';

const status = (id: string, category: string) => ({
  value: { id, category },
  updatedAt: '2026-01-01T00:00:00.000Z',
  lastUpdateBy: UID,
});

// The confetti itself needs a real page; here only whether a row asks for it counts.
const celebrate = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock('../../core/ui/celebration', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  celebrate,
}));

beforeEach(() => celebrate.mockClear());
afterEach(() => useCallableClientForTests(null));

describe('TasksItem', () => {
  it.each([
    ['COMPLETED', 'Completed', 'TODO', 'Active', 0],
    ['IN_PROGRESS', 'Active', 'COMPLETED', 'Completed', 1],
    ['BACKLOG', 'Backlog', 'COMPLETED', 'Completed', 1],
  ])(
    'the circle of a %s (%s) task writes %s (%s) and celebrates %i times',
    async (from, fromCategory, to, toCategory, celebrations) => {
      const task = {
        id: 't1',
        title: 'Write',
        organizationId: ORG,
        properties: { WORK: { status: status(from, fromCategory) } },
      };
      signedInWith({ tasks: { results: [{ hits: [taskHit(task)] }] } });
      const calls = answeringClient(() => ({ success: true, widget: task }));
      const row = mountWithMessages(TasksItem, { props: { task } });
      await row.get('[data-testid="tasks-item-status"]').trigger('click');
      await flushPromises();
      expect(calls).toHaveLength(1);
      expect(calls[0]!.name).toBe('dailyCreate');
      expect((calls[0]!.data.properties as any).WORK.status.value).toEqual({ id: to, category: toCategory });
      expect(row.emitted('task:status')).toEqual([[expect.objectContaining({ status: to, fromStatus: from })]]);
      // The store's copy changed before the write.
      const stored = useDaily().tasks.value[0]!.document as any;
      expect(stored.properties.WORK.status.value.id).toBe(to);
      expect(celebrate).toHaveBeenCalledTimes(celebrations);
    },
  );

  it('sends no status event when the write fails', async () => {
    const task = {
      id: 't1',
      title: 'Write',
      organizationId: ORG,
      properties: { WORK: { status: status('TODO', 'Active') } },
    };
    signedInWith({ tasks: { results: [{ hits: [taskHit(task)] }] } });
    answeringClient(() => Promise.reject(new Error('offline')));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const row = mountWithMessages(TasksItem, { props: { task } });
    await row.get('[data-testid="tasks-item-status"]').trigger('click');
    await flushPromises();
    expect(row.emitted('task:status')).toBeUndefined();
    expect(celebrate).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it('shows "AI Suggested" for a task without id, saves it from its plus button and hides', async () => {
    signedInWith({ tasks: { results: [{ hits: [] }] } });
    const suggestion = {
      id: null,
      title: 'Plan the launch',
      organizationId: ORG,
      content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Who and when' }] }] },
      attributes: { daily: { type: 'task' } },
      properties: { WORK: { status: status('TODO', 'Active') } },
    };
    const saved = { ...suggestion, id: 'new1', createdAt: stamp(1), updatedAt: stamp(1) };
    const calls = answeringClient(() => ({ success: true, widget: saved }));
    const row = mountWithMessages(TasksItem, { props: { task: suggestion, variant: 'ai', modules: ['create'] } });
    expect(row.get('[data-testid="tasks-item-time"]').text()).toBe('AI Suggested');
    await row.get('[data-testid="tasks-item-create"]').trigger('click');
    await flushPromises();
    expect(calls[0]!.data).toEqual({
      id: null,
      title: 'Plan the launch',
      organizationId: ORG,
      content: suggestion.content,
      properties: suggestion.properties,
      attributes: suggestion.attributes,
    });
    expect(row.emitted('task:created')).toEqual([[saved]]);
    expect(row.find('[data-testid="tasks-item"]').exists()).toBe(false);
    expect(useDaily().tasks.value.map((hit) => hit.document.id)).toEqual(['new1']);
  });

  it('an AI row whose title the user already has sends that task to today instead of saving', async () => {
    const mine = { id: 'old', title: 'Plan the launch', properties: { WORK: { assignee: { value: [UID] } } } };
    signedInWith({ tasks: { results: [{ hits: [taskHit(mine)] }] } });
    const calls = answeringClient(() => ({ success: true }));
    const row = mountWithMessages(TasksItem, {
      props: { task: { id: null, title: 'Plan the launch', organizationId: ORG }, variant: 'ai', modules: ['create'] },
    });
    await row.get('[data-testid="tasks-item-create"]').trigger('click');
    await flushPromises();
    expect(calls).toHaveLength(0);
    expect(row.emitted('task:addToToday')).toEqual([[mine]]);
  });

  it('keeps a row whose save failed, with the reply refused', async () => {
    signedInWith({ tasks: { results: [{ hits: [] }] } });
    answeringClient(() => ({ success: false }));
    const row = mountWithMessages(TasksItem, {
      props: { task: { id: null, title: 'X', organizationId: ORG }, modules: ['create'] },
    });
    await row.get('[data-testid="tasks-item-create"]').trigger('click');
    await flushPromises();
    expect(row.find('[data-testid="tasks-item"]').exists()).toBe(true);
    expect(row.emitted('task:created')).toBeUndefined();
  });
});
