// The shared vocabulary of tasks and daily updates. These identifiers are stored on the
// service, so every value here is data: change one and old records stop matching.

export enum PropertyType {
  string = 'string',
  number = 'number',
  select = 'select',
  date = 'date',
  workspace = 'workspace',
  link = 'link',
  multichoice = 'multichoice',
  status = 'status',
  createdAtDay = 'created_at_day',
  assignee = 'assignee',
  email = 'email',
  phone = 'phone',
  none = 'none',
  status_category = 'status_category',
  checkbox = 'checkbox',
  relation = 'relation',
  due_date = 'due_date',
  progress = 'progress',
  rollup = 'rollup',
  priority = 'priority',
  person = 'person',
  team = 'team',
  owner = 'owner',
  created_at = 'created_at',
  updated_at = 'updated_at',
  space_link = 'space_link',
  task_link = 'task_link',
  github_branch = 'github_branch',
  time_tracker = 'time_tracker',
  cycle = 'cycle',
  status_updated_at = 'status_updated_at',
  metric = 'metric',
  related_objective = 'related_objective',
  workflow_status = 'workflow_status',
  workflow_status_category = 'workflow_status_category',
  fancy_date = 'fancy_date',
}

export enum TaskStatusId {
  Backlog = 'BACKLOG',
  ToDo = 'TODO',
  InProgress = 'IN_PROGRESS',
  InReview = 'IN_REVIEW',
  Completed = 'COMPLETED',
  Canceled = 'CANCELED',
}

export enum StatusCategory {
  Draft = 'Draft',
  Backlog = 'Backlog',
  Active = 'Active',
  Completed = 'Completed',
  Canceled = 'Canceled',
}

export interface TaskStatus {
  id: TaskStatusId;
  label: string;
  color: string;
  bgColor: string;
  category: StatusCategory;
  order: number;
  isDefault?: boolean;
  isStatic?: boolean;
}

/** The value stored on a task for its status. */
export interface StatusValue {
  id: string;
  category: string;
}

// Table order, not `order` order: screens list statuses as they stand here.
export const TASK_STATUSES: readonly TaskStatus[] = [
  {
    id: TaskStatusId.Backlog,
    label: 'Backlog',
    color: '#9799C4',
    bgColor: '#EAEBF3',
    category: StatusCategory.Backlog,
    order: 40,
  },
  {
    id: TaskStatusId.ToDo,
    label: 'Todo',
    color: '#0099FF',
    bgColor: '#CFE4FF',
    category: StatusCategory.Active,
    order: 10,
    isDefault: true,
  },
  {
    id: TaskStatusId.InProgress,
    label: 'In progress',
    color: '#FFA200',
    bgColor: '#FFEECF',
    category: StatusCategory.Active,
    order: 20,
  },
  {
    id: TaskStatusId.InReview,
    label: 'In review',
    color: '#C24CFC',
    bgColor: '#F4DDFF',
    category: StatusCategory.Active,
    order: 30,
  },
  {
    id: TaskStatusId.Completed,
    label: 'Completed',
    color: '#00C586',
    bgColor: '#CFF4E8',
    category: StatusCategory.Completed,
    order: 90,
    isStatic: true,
  },
  {
    id: TaskStatusId.Canceled,
    label: 'Canceled',
    color: '#F24165',
    bgColor: '#FDDBE2',
    category: StatusCategory.Canceled,
    order: 100,
  },
];

export enum TaskPriorityId {
  Low = 'LOW',
  Medium = 'MEDIUM',
  High = 'HIGH',
  Critical = 'CRITICAL',
}

export interface TaskPriority {
  id: TaskPriorityId;
  label: string;
  color: string;
}

export const TASK_PRIORITIES: readonly TaskPriority[] = [
  { id: TaskPriorityId.Low, label: 'Low', color: '#ACADBF' },
  { id: TaskPriorityId.Medium, label: 'Medium', color: '#FFD500' },
  { id: TaskPriorityId.High, label: 'High', color: '#FFA200' },
  { id: TaskPriorityId.Critical, label: 'Critical', color: '#F24165' },
];

export interface TaskPropertyDefinition {
  id: string;
  name: string;
  type: PropertyType;
  value: 'not-set';
  options?: readonly TaskStatus[] | readonly TaskPriority[];
}

export const DEFAULT_TASK_PROPERTIES: readonly TaskPropertyDefinition[] = [
  { id: 'status', name: 'Status', type: PropertyType.status, value: 'not-set', options: TASK_STATUSES },
  { id: 'status_updated_at', name: 'Updated', type: PropertyType.status_updated_at, value: 'not-set' },
  { id: 'priority', name: 'Priority', type: PropertyType.priority, value: 'not-set', options: TASK_PRIORITIES },
  { id: 'assignee', name: 'Assignee', type: PropertyType.assignee, value: 'not-set' },
  { id: 'due_date', name: 'Due date', type: PropertyType.due_date, value: 'not-set' },
  { id: 'owner', name: 'Owner', type: PropertyType.owner, value: 'not-set' },
  { id: 'workspace', name: 'Project', type: PropertyType.workspace, value: 'not-set' },
  { id: 'cycle', name: 'Cycle', type: PropertyType.cycle, value: 'not-set' },
  { id: 'related_objective', name: 'OKR', type: PropertyType.related_objective, value: 'not-set' },
];

/** One property value record inside `properties.WORK`. */
export interface WorkPropertyRecord<T> {
  value: T;
  updatedAt: string;
  lastUpdateBy: string | null;
  lastUpdateType?: string;
}

export interface WorkProperties {
  status?: WorkPropertyRecord<StatusValue>;
  priority?: WorkPropertyRecord<string>;
  assignee?: WorkPropertyRecord<string[]>;
  dueDate?: WorkPropertyRecord<string>;
  [name: string]: WorkPropertyRecord<unknown> | undefined;
}

/** The work properties every new task starts with: assigned to its creator, in "Todo". */
export function initialWorkProperties(uid?: string | null, now: Date = new Date()) {
  const author = uid ?? null;
  const updatedAt = now.toISOString();
  return {
    assignee: { lastUpdateBy: author, updatedAt, value: uid ? [uid] : [] },
    status: { lastUpdateBy: author, updatedAt, value: { category: StatusCategory.Active, id: TaskStatusId.ToDo } },
  } satisfies WorkProperties;
}

export const DAILY_TASK_STATUS_RANK: Readonly<Record<string, number>> = {
  [TaskStatusId.InProgress]: 1,
  [TaskStatusId.ToDo]: 2,
  [TaskStatusId.Completed]: 3,
};

/** Comparator for the tasks inside a daily update; a status without a rank ties with everything. */
export function compareByDailyRank(a: string | undefined, b: string | undefined): number {
  const rankA = a === undefined ? undefined : DAILY_TASK_STATUS_RANK[a];
  const rankB = b === undefined ? undefined : DAILY_TASK_STATUS_RANK[b];
  if (rankA === undefined || rankB === undefined) return 0;
  return rankA - rankB;
}

export enum Mood {
  Awful = 'awful',
  Bad = 'bad',
  Okay = 'okay',
  Good = 'good',
  Fantastic = 'fantastic',
}

export interface MoodRecord {
  key: Mood;
  label: string;
  emoji: string;
  classList: string;
  classListButton: string;
}

export const MOODS: readonly MoodRecord[] = [
  { key: Mood.Awful, label: 'Awful', emoji: '😞', classList: 'bg-lipstick-800', classListButton: 'bg-lipstick/80' },
  { key: Mood.Bad, label: 'Bad', emoji: '😕', classList: 'bg-orange-800', classListButton: 'bg-orange/80' },
  { key: Mood.Okay, label: 'Okay', emoji: '😐', classList: 'bg-azure-800', classListButton: 'bg-azure/80' },
  { key: Mood.Good, label: 'Good', emoji: '😊', classList: 'bg-grass-800', classListButton: 'bg-grass/80' },
  {
    key: Mood.Fantastic,
    label: 'Fantastic',
    emoji: '🥳',
    classList: 'bg-caribic-800',
    classListButton: 'bg-caribic/80',
  },
];

/** Timestamps on stored records. */
export interface ServiceTimestamp {
  _seconds: number;
  _nanoseconds: number;
}

/** The `updatedAt` a local change writes: the current whole second. */
export function localUpdatedAt(now: Date = new Date()): ServiceTimestamp {
  return { _nanoseconds: 0, _seconds: Math.floor(now.getTime() / 1000) };
}
