// The tasks page's sections and the search request each of them sends. Pure.
import { StatusCategory, TaskStatusId } from '../../core/model/work-items';

export type StatusFilter = 'All' | 'Completed' | 'Incomplete';

export interface TasksFilters {
  assignee: string[];
  status: StatusFilter;
}

export type SectionKey = 'completed' | 'inProgress' | 'toDo' | 'backlog';

export interface TaskSection {
  key: SectionKey;
  statusId: TaskStatusId;
  category: StatusCategory;
  pageSize: number;
  headingKey: string;
  /** Touch hold before a drag starts, in ms. */
  dragDelay: number;
  colorClass: string;
}

export const SECTIONS: readonly TaskSection[] = [
  {
    key: 'completed',
    statusId: TaskStatusId.Completed,
    category: StatusCategory.Completed,
    pageSize: 5,
    headingKey: 'tasks.status.completed',
    dragDelay: 50,
    colorClass: 'text-caribic',
  },
  {
    key: 'inProgress',
    statusId: TaskStatusId.InProgress,
    category: StatusCategory.Active,
    pageSize: 10,
    headingKey: 'tasks.status.inProgress',
    dragDelay: 50,
    colorClass: 'text-orange',
  },
  {
    key: 'toDo',
    statusId: TaskStatusId.ToDo,
    category: StatusCategory.Active,
    pageSize: 20,
    headingKey: 'tasks.status.toDo',
    dragDelay: 150,
    colorClass: 'text-azure',
  },
  {
    key: 'backlog',
    statusId: TaskStatusId.Backlog,
    category: StatusCategory.Backlog,
    pageSize: 10,
    headingKey: 'tasks.status.backlog',
    dragDelay: 150,
    colorClass: 'text-kimberly-light',
  },
];

export const COMPLETED_ONLY_PAGE_SIZE = 20;

export function sectionOfStatus(statusId: string | undefined): TaskSection | undefined {
  return SECTIONS.find((section) => section.statusId === statusId);
}

export function pageSizeOf(section: TaskSection, status: StatusFilter): number {
  return section.key === 'completed' && status === 'Completed' ? COMPLETED_ONLY_PAGE_SIZE : section.pageSize;
}

export interface TaskSearchPreset {
  statusIds: string[];
  assignee: string[];
  /** The page always leaves archived tasks out. */
  archived: false;
  page: number;
  perPage: number;
  q: string;
}

export interface TaskSearchRequest {
  type: 'search';
  q: string;
  query_by: string;
  filter_by: string;
  per_page: number;
  exclude_fields: string;
  page: number;
  sort_by: string;
}

export function taskFilterBy(preset: Pick<TaskSearchPreset, 'statusIds' | 'assignee' | 'archived'>): string {
  const clauses = [
    preset.statusIds.length ? `properties.WORK.status.value.id:=[${preset.statusIds.join(', ')}]` : '',
    preset.assignee.length ? `properties.WORK.assignee.value:=[${preset.assignee.join(', ')}]` : '',
    `archived:=${preset.archived}`,
  ];
  return clauses.filter(Boolean).join('&&');
}

export function buildTaskSearchQuery(preset: TaskSearchPreset): TaskSearchRequest {
  return {
    type: 'search',
    q: preset.q.trim() ? preset.q : '*',
    query_by: 'title,taskTags.name',
    filter_by: taskFilterBy(preset),
    per_page: preset.perPage,
    exclude_fields: '',
    page: preset.page,
    sort_by: 'updatedAt._seconds:desc',
  };
}

/**
 * The next page of a section: one past the last loaded, unless tasks left the section since, in
 * which case the last loaded page is fetched again so the tasks that moved up into it appear.
 */
export function pageToFetch(latestLoadedPage: number, listedCount: number, pageSize: number): number {
  if (listedCount < latestLoadedPage * pageSize) return latestLoadedPage;
  return latestLoadedPage + 1;
}

export function totalPagesOf(found: number, pageSize: number): number {
  return pageSize > 0 ? Math.ceil(found / pageSize) : 0;
}

/** Created at most 9 seconds ago: at least one whole second after the moment ten seconds ago. */
export function isNewTask(createdAtSeconds: number | undefined, nowMs: number): boolean {
  if (typeof createdAtSeconds !== 'number') return false;
  return createdAtSeconds * 1000 - (nowMs - 10_000) >= 1000;
}

export function defaultTasksFilters(uid: string | null | undefined): TasksFilters {
  return { assignee: [uid ?? ''], status: 'All' };
}

export function sameFilters(a: TasksFilters, b: TasksFilters): boolean {
  return (
    a.status === b.status &&
    a.assignee.length === b.assignee.length &&
    a.assignee.every((id, i) => id === b.assignee[i])
  );
}

/** Which sections the status filter shows. */
export function visibleSections(status: StatusFilter): SectionKey[] {
  if (status === 'Completed') return ['completed'];
  if (status === 'Incomplete') return ['inProgress', 'toDo', 'backlog'];
  return ['completed', 'inProgress', 'toDo', 'backlog'];
}

/** The "People" line of the filter sheet: two names, then "+N". */
export function peopleSummary(names: string[]): string {
  const shown = names.slice(0, 2).join(', ');
  const more = names.length - 2;
  return more > 0 ? `${shown} +${more}` : shown;
}
