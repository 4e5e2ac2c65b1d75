import { describe, expect, it } from 'vitest';
import { watch, nextTick } from 'vue';
import { useDailyAppState } from '../core/store/initialize';
import type { DailyReply } from '../core/store/types';
import { useDaily } from '../core/store/useDaily';

function storeWith(actual: DailyReply) {
  useDailyAppState().value = { initialized: true, actual, lastRefreshAt: 0 };
  return useDaily();
}

const hit = (id: string, extra: Record<string, unknown> = {}) => ({
  document: { id, ...extra },
  highlight: {},
  text_match: 0,
});

describe('local patches', () => {
  it('creates the task list when adding to an organization without tasks', () => {
    const daily = storeWith({});
    daily.addTaskToLocalState({ id: 't1' });
    expect(daily.state.value.actual.tasks).toEqual({
      results: [{ hits: [hit('t1')], found: 1, page: 1, facet_counts: [] }],
    });
    daily.addTaskToLocalState({ id: 't2' });
    expect(daily.tasks.value.map((entry) => entry.document.id)).toEqual(['t2', 't1']);
    expect(daily.existsInTasks('t1')).toBe(true);
    daily.removeTaskFromLocalState('t1');
    expect(daily.existsInTasks('t1')).toBe(false);
  });

  it('replaces the tasks object on update so that watchers fire', async () => {
    const daily = storeWith({ tasks: { results: [{ hits: [hit('t1', { title: 'old' }), hit('t2')] }] } });
    let fired = 0;
    watch(
      () => daily.state.value.actual.tasks,
      () => (fired += 1),
    );
    daily.updateTaskInLocalState({ id: 't1', title: 'new' });
    await nextTick();
    expect(fired).toBe(1);
    expect(daily.tasks.value[0]?.document).toEqual({ id: 't1', title: 'new' });
  });

  it.each([
    ['known and unknown tasks', [hit('a'), hit('b', { v: 1 })], [{ id: 'b', v: 2 }, { id: 'x' }, { id: 'y' }]],
    ['only known tasks', [hit('a', { v: 1 }), hit('b')], [{ id: 'a', v: 2 }]],
    ['an empty list', [], [{ id: 'x' }, { id: 'y' }]],
  ])('merges %s in one write, as one update or add per task would leave them', async (_, hits, tasks) => {
    const oneByOne = storeWith({ tasks: { results: [{ hits: structuredClone(hits) }] } });
    for (const task of tasks) {
      if (oneByOne.existsInTasks(task.id)) oneByOne.updateTaskInLocalState(task);
      else oneByOne.addTaskToLocalState(task);
    }
    const expected = oneByOne.tasks.value.map((entry) => entry.document);

    const daily = storeWith({ tasks: { results: [{ hits: structuredClone(hits) }] } });
    let fired = 0;
    watch(
      () => daily.state.value.actual.tasks,
      () => (fired += 1),
    );
    daily.mergeTasksInLocalState(tasks);
    await nextTick();
    expect(fired).toBe(1);
    expect(daily.tasks.value.map((entry) => entry.document)).toEqual(expected);
  });

  it('creates the task list when merging into an organization without tasks', () => {
    const daily = storeWith({});
    daily.mergeTasksInLocalState([{ id: 't1' }, { id: 't2' }]);
    expect(daily.tasks.value.map((entry) => entry.document.id)).toEqual(['t2', 't1']);
    daily.mergeTasksInLocalState([]);
    expect(daily.tasks.value).toHaveLength(2);
  });

  it('updates an entry in every space and in the posts', () => {
    const daily = storeWith({
      posts: [{ id: 'e1', v: 1 }],
      scheduledWorkspaces: [
        { _widgetsData: { results: [{ hits: [hit('e1', { v: 1 })] }] } },
        { _widgetsData: { results: [{ hits: [hit('e1')] }] } },
      ],
    });
    daily.updateWidgetInLocalState({ id: 'e1', v: 2 }, 'note');
    const actual = daily.state.value.actual;
    expect(actual.posts?.[0]).toEqual({ id: 'e1', v: 2 });
    expect(actual.scheduledWorkspaces?.map((space) => space._widgetsData?.results[0]?.hits[0]?.document)).toEqual([
      { id: 'e1', v: 2 },
      { id: 'e1', v: 2 },
    ]);
  });

  it('adds and removes entries and goals, leaving absent lists absent', () => {
    const daily = storeWith({
      posts: [],
      scheduledWorkspaces: [{ _widgetsData: { results: [{ hits: [] }] } }],
      goals: [{ id: 'g1' }],
    });
    daily.addWidgetToLocalState({ id: 'e1' }, 'note');
    daily.addWidgetToLocalState({ id: 'g2' }, 'goal');
    const actual = daily.state.value.actual;
    expect(actual.posts).toEqual([{ id: 'e1' }]);
    expect(actual.scheduledWorkspaces?.[0]?._widgetsData?.results[0]?.hits).toEqual([hit('e1')]);
    expect(actual.goals?.map((goal) => goal.id)).toEqual(['g2', 'g1']);
    daily.removeWidgetFromLocalState('e1', 'note');
    daily.removeWidgetFromLocalState('g1', 'goal');
    expect(actual.posts).toEqual([]);
    expect(actual.scheduledWorkspaces?.[0]?._widgetsData?.results[0]?.hits).toEqual([]);
    expect(actual.goals?.map((goal) => goal.id)).toEqual(['g2']);

    const bare = storeWith({});
    bare.addWidgetToLocalState({ id: 'e1' }, 'note');
    expect(bare.state.value.actual).toEqual({});
  });

  it('de-duplicates a channel list keeping the first, and replaces or appends one channel', () => {
    const daily = storeWith({ labels: [] });
    daily.setLabelsInLocalState([{ id: 'a', name: 'first' }, { id: 'b' }, { id: 'a', name: 'second' }]);
    expect(daily.state.value.actual.labels).toEqual([{ id: 'a', name: 'first' }, { id: 'b' }]);
    daily.updateLabelInLocalState({ id: 'b', name: 'renamed' });
    daily.updateLabelInLocalState({ id: 'c' });
    expect(daily.state.value.actual.labels).toEqual([
      { id: 'a', name: 'first' },
      { id: 'b', name: 'renamed' },
      { id: 'c' },
    ]);
  });

  it('records when a channel was last viewed and sets organization fields', () => {
    const daily = storeWith({ dailyProfile: {}, activeOrganization: { id: 'org' } });
    const viewed = { _seconds: 1234, _nanoseconds: 0 };
    daily.updateDailyProfileLabelsForLabel('general', viewed);
    expect(daily.dailyProfileLabels.value).toEqual({ general: { lastViewed: viewed } });
    daily.updateOrganizationInLocalState('name', 'Renamed');
    expect(daily.activeOrganization.value?.name).toBe('Renamed');
  });
});
