// The tasks page's search requests, paging and section bookkeeping, without a DOM.
import { describe, expect, it } from 'vitest';
import { ref } from 'vue';
import { useTasksSearch, type SearchDocuments } from '../../tasks/composables/useTasksSearch';
import {
  SECTIONS,
  buildTaskSearchQuery,
  isNewTask,
  pageSizeOf,
  pageToFetch,
  peopleSummary,
  sameFilters,
  taskFilterBy,
  totalPagesOf,
  visibleSections,
} from '../../tasks/model/task-search';
import type { Widget } from '../../core/store/types';

describe('filter_by of a section', () => {
  it.each([
    [
      ['TODO'],
      ['u1'],
      'properties.WORK.status.value.id:=[TODO]&&properties.WORK.assignee.value:=[u1]&&archived:=false',
    ],
    [
      ['COMPLETED'],
      ['u1', 'u2', 'u3'],
      'properties.WORK.status.value.id:=[COMPLETED]&&properties.WORK.assignee.value:=[u1, u2, u3]&&archived:=false',
    ],
    // "Team tasks" without collaborators: no assignee clause.
    [['BACKLOG'], [], 'properties.WORK.status.value.id:=[BACKLOG]&&archived:=false'],
    [
      ['IN_PROGRESS', 'TODO'],
      [''],
      'properties.WORK.status.value.id:=[IN_PROGRESS, TODO]&&properties.WORK.assignee.value:=[]&&archived:=false',
    ],
  ])('status %j, assignee %j', (statusIds, assignee, expected) => {
    expect(taskFilterBy({ statusIds, assignee, archived: false })).toBe(expected);
  });

  it('builds the whole request, with "*" for an empty search text', () => {
    const preset = { statusIds: ['TODO'], assignee: ['u1'], archived: false as const, page: 3, perPage: 20, q: '' };
    expect(buildTaskSearchQuery(preset)).toEqual({
      type: 'search',
      q: '*',
      query_by: 'title,taskTags.name',
      filter_by: 'properties.WORK.status.value.id:=[TODO]&&properties.WORK.assignee.value:=[u1]&&archived:=false',
      per_page: 20,
      exclude_fields: '',
      page: 3,
      sort_by: 'updatedAt._seconds:desc',
    });
    expect(buildTaskSearchQuery({ ...preset, q: 'release' }).q).toBe('release');
  });
});

describe('paging rule', () => {
  it.each([
    // latest loaded, listed, page size -> page to fetch
    [0, 0, 20, 1],
    [1, 20, 20, 2],
    [1, 19, 20, 1], // a task was dragged out: the same page again
    [2, 40, 20, 3],
    [2, 39, 20, 2],
    [2, 41, 20, 3], // a task dragged in only adds
  ])('after page %i with %i listed (size %i) fetches page %i', (latest, listed, size, expected) => {
    expect(pageToFetch(latest, listed, size)).toBe(expected);
  });

  it.each([
    [0, 20, 0],
    [20, 20, 1],
    [21, 20, 2],
    [60, 20, 3],
  ])('%i found in pages of %i make %i pages', (found, size, pages) => {
    expect(totalPagesOf(found, size)).toBe(pages);
  });

  it('the Completed section pages by 20 only under the "Completed" filter', () => {
    const completed = SECTIONS.find((section) => section.key === 'completed')!;
    expect(SECTIONS.map((section) => pageSizeOf(section, 'All'))).toEqual([5, 10, 20, 10]);
    expect(pageSizeOf(completed, 'Completed')).toBe(20);
    expect(visibleSections('Incomplete')).toEqual(['inProgress', 'toDo', 'backlog']);
  });
});

describe('small rules', () => {
  const now = 1_700_000_000_000;
  it.each([
    [now / 1000, true],
    [now / 1000 - 9, true],
    [now / 1000 - 9.5, false],
    [now / 1000 - 10, false],
    [undefined, false],
  ])('a task created at %s is new: %s', (seconds, expected) => {
    expect(isNewTask(seconds as number | undefined, now)).toBe(expected);
  });

  it('summarises people and compares filters deeply', () => {
    expect(peopleSummary(['Ada'])).toBe('Ada');
    expect(peopleSummary(['Ada', 'Bob', 'Cy', 'Di'])).toBe('Ada, Bob +2');
    expect(sameFilters({ assignee: ['u1'], status: 'All' }, { assignee: ['u1'], status: 'All' })).toBe(true);
    expect(sameFilters({ assignee: ['u1', 'u2'], status: 'All' }, { assignee: ['u1'], status: 'All' })).toBe(false);
  });
});

function task(id: number): Widget {
  return { id: `t${id}`, title: `Task ${id}`, properties: { WORK: { status: { value: { id: 'TODO' } } } } };
}

// A search service over a fixed list, newest first, and a store like the real one.
function fixture(count: number, pageSize = 5) {
  let all = Array.from({ length: count }, (_, i) => task(i + 1));
  const requests: Array<{ page: number; q: string }> = [];
  const pending: Array<() => void> = [];
  let hold = false;
  const store = {
    tasks: ref<Array<{ document: Widget }>>([]),
    existsInTasks: (id: string) => store.tasks.value.some((hit) => hit.document.id === id),
    writes: [] as string[][],
    mergeTasksInLocalState: (documents: readonly Widget[]) => {
      store.writes.push(documents.map((document) => document.id));
      const byId = new Map(documents.map((document) => [document.id, document]));
      const hits = store.tasks.value.map((hit) => {
        const document = byId.get(hit.document.id);
        if (!document) return hit;
        byId.delete(document.id);
        return { document };
      });
      store.tasks.value = [...[...byId.values()].reverse().map((document) => ({ document })), ...hits];
    },
  };
  const search: SearchDocuments = async (request) => {
    requests.push({ page: request.page, q: request.q });
    if (hold) await new Promise<void>((resolve) => pending.push(resolve));
    const start = (request.page - 1) * request.per_page;
    return {
      found: all.length,
      page: request.page,
      hits: all.slice(start, start + request.per_page).map((document) => ({ document })),
    };
  };
  const section = useTasksSearch(store, search);
  const preset = {
    statusIds: ['TODO'],
    assignee: ['u1'],
    archived: false as const,
    page: 1,
    perPage: pageSize,
    q: '*',
  };
  return {
    section,
    store,
    requests,
    preset,
    remove: (id: string) => (all = all.filter((entry) => entry.id !== id)),
    holdReplies: (on: boolean) => (hold = on),
    release: () => pending.splice(0).forEach((resolve) => resolve()),
  };
}

describe('a section of the tasks page', () => {
  it('pages through every task once, and knows when all are loaded', async () => {
    const { section, preset } = fixture(12);
    await section.initSearchPreset(preset);
    expect(section.allTasksLoaded.value).toBe(false);
    await section.getItems();
    await section.getItems();
    expect(section.tasks.value.map((entry) => entry.id)).toEqual(Array.from({ length: 12 }, (_, i) => `t${i + 1}`));
    expect(section.allTasksLoaded.value).toBe(true);
  });

  it('fetches the last page again after a task was dragged out, so the next task is not skipped', async () => {
    const { section, preset, requests, remove } = fixture(12);
    await section.initSearchPreset(preset);
    section.removeTask('t3');
    remove('t3'); // its status changed: the service no longer lists it here
    await section.getItems();
    expect(requests.map((request) => request.page)).toEqual([1, 1]);
    await section.getItems();
    await section.getItems();
    expect(section.tasks.value.map((entry) => entry.id)).toEqual([
      't1',
      't2',
      't4',
      't5',
      't6',
      't7',
      't8',
      't9',
      't10',
      't11',
      't12',
    ]);
  });

  it('drops a reply that belongs to a search installed before the current one', async () => {
    const { section, preset, holdReplies, release } = fixture(12);
    holdReplies(true);
    const stale = section.initSearchPreset(preset);
    const fresh = section.initSearchPreset({ ...preset, q: 'Task 7', perPage: 1 });
    release();
    await Promise.all([stale, fresh]);
    expect(section.tasks.value.map((entry) => entry.id)).toEqual(['t1']);
    expect(section.latestLoadedPage.value).toBe(1);
    expect(section.totalPages.value).toBe(12);
  });

  it('keeps each id once and leaves its state alone when a search fails', async () => {
    const { section, preset, store } = fixture(3);
    await section.initSearchPreset(preset);
    section.addTask('t2');
    expect(section.widgetIds.value).toEqual(['t1', 't2', 't3']);
    expect(store.tasks.value).toHaveLength(3);
    const failing = useTasksSearch(store, async () => {
      throw new Error('Search request failed');
    });
    await expect(failing.initSearchPreset(preset)).rejects.toThrow('Search request failed');
    expect([failing.latestLoadedPage.value, failing.widgetIds.value.length]).toEqual([0, 0]);
  });

  it("puts the service's newer copies into the store in one write, and leaves current ones alone", async () => {
    const { section, preset, store } = fixture(12);
    await section.initSearchPreset(preset);
    // A whole page of unknown tasks is one write, not one per task.
    expect(store.writes).toEqual([['t1', 't2', 't3', 't4', 't5']]);
    store.tasks.value = store.tasks.value.map((hit) =>
      hit.document.id === 't2' ? { document: { ...hit.document, title: 'Old title' } } : hit,
    );
    await section.initSearchPreset(preset);
    expect(store.writes.at(-1)).toEqual(['t2']);
    expect(section.tasks.value.map((entry) => entry.title)).toEqual(['Task 1', 'Task 2', 'Task 3', 'Task 4', 'Task 5']);
  });
});
