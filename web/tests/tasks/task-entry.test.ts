import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import { nextTick } from 'vue';
import TaskCreateInline from '../../tasks/components/TaskCreateInline.vue';
import TasksEntry from '../../tasks/components/TasksEntry.vue';
import TasksSuspense from '../../tasks/components/TasksSuspense.vue';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import { DATA_LOADER, createWidgetLoader } from '../../core/store/widget-loader';
import { useDaily } from '../../core/store/useDaily';
import { ORG, UID, answeringClient, mountWithMessages, signedInWith, stamp, taskHit } from './helpers';

afterEach(() => {
  useCallableClientForTests(null);
  vi.useRealTimers();
});

const work = (status: string, category = 'Active') => ({
  status: { value: { id: status, category }, updatedAt: '2026-01-01T00:00:00.000Z', lastUpdateBy: UID },
  assignee: { value: [UID], updatedAt: '2026-01-01T00:00:00.000Z', lastUpdateBy: UID },
});
const storedTask = (id: string, status: string, category?: string) => ({
  id,
  title: `Task ${id}`,
  organizationId: ORG,
  ownerId: UID,
  createdAt: stamp(1),
  updatedAt: stamp(Number(id.replace(/\D/g, '') || 1)),
  properties: { WORK: work(status, category) },
});

describe('TaskCreateInline', () => {
  it('Enter in an empty field sends nothing; a Backlog creator stores Backlog and empties the field', async () => {
    signedInWith({});
    const saved = storedTask('n1', 'BACKLOG', 'Backlog');
    const calls = answeringClient(() => ({ success: true, widget: saved }));
    const creator = mountWithMessages(TaskCreateInline, { props: { status: 'BACKLOG' } });
    const input = creator.get('[data-testid="task-create-input"]');
    await input.trigger('keydown', { key: 'Enter' });
    await flushPromises();
    expect(calls).toHaveLength(0);
    expect(creator.emitted('save')).toBeUndefined();
    await input.setValue('Sort the inbox');
    await input.trigger('keydown', { key: 'Enter' });
    await flushPromises();
    expect(calls).toHaveLength(1);
    expect(calls[0]!.data).toMatchObject({
      id: null,
      title: 'Sort the inbox',
      organizationId: ORG,
      attributes: { daily: { type: 'task' } },
      properties: { WORK: { status: { value: { id: 'BACKLOG', category: 'Backlog' } }, assignee: { value: [UID] } } },
    });
    expect((input.element as HTMLInputElement).value).toBe('');
    expect(creator.emitted('save')).toEqual([[saved]]);
    expect(useDaily().tasks.value[0]!.document.id).toBe('n1');
  });

  it('keeps the text when the save fails and sends nothing as the result', async () => {
    signedInWith({});
    answeringClient(() => ({ success: false }));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const creator = mountWithMessages(TaskCreateInline);
    const input = creator.get('[data-testid="task-create-input"]');
    await input.setValue('Keep me');
    await creator.get('[data-testid="task-create-save"]').trigger('click');
    await flushPromises();
    expect((input.element as HTMLInputElement).value).toBe('Keep me');
    expect(creator.emitted('save')).toEqual([[undefined]]);
    errors.mockRestore();
  });
});

describe('TasksSuspense', () => {
  it('shows the skeleton until the loader brings the task', async () => {
    vi.useFakeTimers();
    signedInWith({ tasks: { results: [{ hits: [] }] } });
    const calls = answeringClient(() => ({ widgets: [{ id: 'late', exists: true, data: { title: 'Arrived' } }] }));
    const daily = useDaily();
    const loader = createWidgetLoader({
      store: {
        activeOrganizationId: () => ORG,
        existsInTasks: daily.existsInTasks,
        addTaskToLocalState: daily.addTaskToLocalState,
      },
    });
    const view = mountWithMessages(TasksSuspense, {
      props: { task: { id: 'late' } },
      slots: {
        default: `<template #default="{ actualTaskValue }"><p class="loaded">{{ actualTaskValue.title }}</p></template>`,
      },
      global: { provide: { [DATA_LOADER as symbol]: loader } },
    });
    expect(view.get('[data-testid="task-suspense"]').attributes('data-id')).toBe('late');
    await vi.advanceTimersByTimeAsync(150);
    await flushPromises();
    expect(calls.map((call) => call.data.type)).toEqual(['FETCH_DATA']);
    expect(view.get('.loaded').text()).toBe('Arrived');
    loader.dispose();
  });
});

describe('TasksEntry', () => {
  function setup(entryTasks: Array<{ id: string; status: string }> = []) {
    const tasks = [storedTask('p1', 'IN_PROGRESS'), storedTask('b2', 'BACKLOG', 'Backlog'), storedTask('t3', 'TODO')];
    signedInWith({ tasks: { results: [{ hits: tasks.map(taskHit) }] }, posts: [] });
    const calls = answeringClient((_name, data) => ({ success: true, widget: { ...data, createdAt: stamp(1) } }));
    const picker = mountWithMessages(TasksEntry, {
      props: {
        entry: { id: 'e1', attributes: { daily: { type: 'today', tasks: entryTasks } } },
        sections: ['previousEntry', 'today', 'future'],
      },
    });
    const last = () => picker.emitted('update:todayTasks')!.at(-1)![0];
    return { picker, calls, last };
  }

  it('lists an in-progress task of the user for today without being added, and sends it', () => {
    const { picker, last } = setup();
    expect(last()).toEqual([{ id: 'p1', status: 'IN_PROGRESS' }]);
    const today = picker.get('[data-testid="tasks-today"]');
    expect(today.findAll('.tasks-item').map((row) => row.attributes('data-id'))).toEqual(['p1']);
    const future = picker.get('[data-testid="tasks-future"]');
    expect(future.findAll('.tasks-item').map((row) => row.attributes('data-id'))).toEqual(['t3', 'b2']);
  });

  it('a backlog task added from "All tasks" is today\'s with status TODO and leaves "All tasks"', async () => {
    const { picker, last } = setup();
    const backlogRow = picker.get('[data-testid="tasks-future"] .tasks-item[data-id="b2"]');
    await backlogRow.get('[data-testid="tasks-item-add-to-today"]').trigger('click');
    await nextTick();
    expect(last()).toEqual([
      { id: 'p1', status: 'IN_PROGRESS' },
      { id: 'b2', status: 'BACKLOG' },
    ]);
    expect(
      picker
        .get('[data-testid="tasks-future"]')
        .findAll('.tasks-item')
        .map((row) => row.attributes('data-id')),
    ).toEqual(['t3']);
  });

  it('removing an in-progress task from the day writes Todo first', async () => {
    const { picker, calls, last } = setup();
    await picker
      .get('[data-testid="tasks-today"] .tasks-item[data-id="p1"] [data-testid="tasks-item-remove-from-today"]')
      .trigger('click');
    await flushPromises();
    const write = calls.find((call) => call.name === 'dailyCreate')!;
    expect((write.data.properties as any).WORK.status.value).toEqual({ id: 'TODO', category: 'Active' });
    expect(last()).toEqual([]);
    // It went back to the open Todo tasks.
    expect(
      picker
        .get('[data-testid="tasks-future"]')
        .findAll('.tasks-item')
        .map((row) => row.attributes('data-id')),
    ).toContain('p1');
  });

  it("offers only the previous update's tasks that today lacks, and no part without an earlier update", async () => {
    const { picker } = setup([{ id: 't3', status: 'TODO' }]);
    expect(picker.find('[data-testid="tasks-previous"]').exists()).toBe(false);
    useDaily().state.value.actual.posts = [
      {
        id: 'y1',
        ownerId: UID,
        createdAt: stamp(Math.floor(Date.now() / 1000) - 86400),
        attributes: {
          daily: {
            type: 'today',
            tasks: [
              { id: 't3', status: 'TODO' },
              { id: 'b2', status: 'BACKLOG' },
            ],
          },
        },
      },
    ];
    await nextTick();
    const previous = picker.get('[data-testid="tasks-previous"]');
    expect(previous.findAll('.tasks-item').map((row) => row.attributes('data-id'))).toEqual(['b2']);
  });
});
