import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { createWidgetLoader, type LoaderStore } from '../../core/store/widget-loader';
import { heldCallables } from '../fixtures';

function taskStore(): LoaderStore & { tasks: string[] } {
  const tasks: string[] = [];
  return {
    tasks,
    activeOrganizationId: () => 'org',
    existsInTasks: (id) => tasks.includes(id),
    addTaskToLocalState: (task) => void tasks.push(task.id),
  };
}

async function settle(ms = 100) {
  await nextTick();
  await vi.advanceTimersByTimeAsync(ms);
}

describe('widget loader queue', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('gathers ten ids into one request and never asks again for one reported missing', async () => {
    const client = heldCallables();
    const store = taskStore();
    const loader = createWidgetLoader({ store, client: async () => client });
    for (let i = 0; i < 10; i += 1) {
      loader.addToWidgetsQueue({ id: `t${i}`, target: 'tasks' });
      await vi.advanceTimersByTimeAsync(5);
    }
    // The last id came 5 ms ago: the debounce ends 100 ms after it.
    await settle(94);
    expect(client.requests).toHaveLength(0);
    await settle(1);
    expect(client.requests).toHaveLength(1);
    expect(client.requests[0]!.data).toEqual({
      type: 'FETCH_DATA',
      setOrganizationId: 'org',
      widgets: Array.from({ length: 10 }, (_, i) => `t${i}`),
      workspaces: [],
    });
    client.requests[0]!.resolve({
      widgets: Array.from({ length: 10 }, (_, i) =>
        i === 3 ? { id: 't3', exists: false } : { id: `t${i}`, exists: true, data: { title: 'x' } },
      ),
    });
    await settle();
    expect(store.tasks).toHaveLength(9);
    expect(loader.failedWidgets.value).toEqual(['t3']);

    loader.addToWidgetsQueue({ id: 't3', target: 'tasks' });
    loader.addToWidgetsQueue({ id: 't4', target: 'tasks' });
    await settle(500);
    expect(client.requests).toHaveLength(1);
    loader.dispose();
  });

  it('sends ids queued during a fetch in a second request once the first settles', async () => {
    const client = heldCallables();
    const loader = createWidgetLoader({ store: taskStore(), client: async () => client });
    loader.addToWidgetsQueue({ id: 'a', target: 'tasks' });
    await settle();
    loader.addToWidgetsQueue({ id: 'b', target: 'tasks' });
    await settle(500);
    expect(client.requests).toHaveLength(1);
    client.requests[0]!.resolve({ widgets: [{ id: 'a', exists: true, data: {} }] });
    await settle();
    expect(client.requests.map((request) => request.data.widgets)).toEqual([['a'], ['b']]);
    loader.dispose();
  });

  it('fetches the ids of other targets too instead of dropping them, without adding them to the tasks', async () => {
    const client = heldCallables();
    const store = taskStore();
    const loader = createWidgetLoader({ store, client: async () => client });
    loader.addToWidgetsQueue({ id: 'task-1', target: 'tasks' });
    loader.addToWidgetsQueue({ id: 'note-1', target: 'entries' });
    await settle();
    expect(client.requests.map((request) => request.data.widgets).sort()).toEqual([['note-1'], ['task-1']]);
    for (const request of client.requests) {
      const [id] = request.data.widgets as string[];
      request.resolve({ widgets: [{ id, exists: true, data: { title: id } }] });
    }
    await settle();
    expect(store.tasks).toEqual(['task-1']);
    expect(loader.loadedWidgets.value['note-1']).toEqual({ title: 'note-1', id: 'note-1' });
    expect(loader.widgetsQueue.value).toEqual([]);
    loader.dispose();
  });

  it('clears the pending flag after a failed fetch so later ids still go out', async () => {
    const client = heldCallables();
    const loader = createWidgetLoader({ store: taskStore(), client: async () => client });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    loader.addToWidgetsQueue({ id: 'a', target: 'tasks' });
    await settle();
    client.requests[0]!.reject(new Error('offline'));
    await settle();
    expect(loader.queueIsPending.value).toBe(false);
    loader.addToWidgetsQueue({ id: 'b', target: 'tasks' });
    await settle();
    expect(client.requests).toHaveLength(2);
    error.mockRestore();
    loader.dispose();
  });
});
