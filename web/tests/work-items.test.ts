import { describe, expect, it } from 'vitest';
import {
  DAILY_TASK_STATUS_RANK,
  DEFAULT_TASK_PROPERTIES,
  MOODS,
  PropertyType,
  TASK_PRIORITIES,
  TASK_STATUSES,
  compareByDailyRank,
  initialWorkProperties,
  localUpdatedAt,
} from '../core/model/work-items';

// These values are stored on the service; a typo breaks old records.
describe('work-item model', () => {
  it('keeps the stored values of the tables', () => {
    expect(Object.values(PropertyType)).toHaveLength(36);
    expect(PropertyType.createdAtDay).toBe('created_at_day');
    expect(
      TASK_STATUSES.map((status) => [
        status.id,
        status.label,
        status.color,
        status.bgColor,
        status.category,
        status.order,
      ]),
    ).toEqual([
      ['BACKLOG', 'Backlog', '#9799C4', '#EAEBF3', 'Backlog', 40],
      ['TODO', 'Todo', '#0099FF', '#CFE4FF', 'Active', 10],
      ['IN_PROGRESS', 'In progress', '#FFA200', '#FFEECF', 'Active', 20],
      ['IN_REVIEW', 'In review', '#C24CFC', '#F4DDFF', 'Active', 30],
      ['COMPLETED', 'Completed', '#00C586', '#CFF4E8', 'Completed', 90],
      ['CANCELED', 'Canceled', '#F24165', '#FDDBE2', 'Canceled', 100],
    ]);
    expect(TASK_STATUSES.filter((status) => status.isDefault).map((status) => status.id)).toEqual(['TODO']);
    expect(TASK_STATUSES.filter((status) => status.isStatic).map((status) => status.id)).toEqual(['COMPLETED']);
    expect(TASK_PRIORITIES.map((priority) => `${priority.id}:${priority.label}:${priority.color}`)).toEqual([
      'LOW:Low:#ACADBF',
      'MEDIUM:Medium:#FFD500',
      'HIGH:High:#FFA200',
      'CRITICAL:Critical:#F24165',
    ]);
    expect(DEFAULT_TASK_PROPERTIES.map((property) => `${property.id}:${property.name}:${property.type}`)).toEqual([
      'status:Status:status',
      'status_updated_at:Updated:status_updated_at',
      'priority:Priority:priority',
      'assignee:Assignee:assignee',
      'due_date:Due date:due_date',
      'owner:Owner:owner',
      'workspace:Project:workspace',
      'cycle:Cycle:cycle',
      'related_objective:OKR:related_objective',
    ]);
    expect(MOODS.map((mood) => [mood.key, mood.label, mood.emoji, mood.classList, mood.classListButton])).toEqual([
      ['awful', 'Awful', '😞', 'bg-lipstick-800', 'bg-lipstick/80'],
      ['bad', 'Bad', '😕', 'bg-orange-800', 'bg-orange/80'],
      ['okay', 'Okay', '😐', 'bg-azure-800', 'bg-azure/80'],
      ['good', 'Good', '😊', 'bg-grass-800', 'bg-grass/80'],
      ['fantastic', 'Fantastic', '🥳', 'bg-caribic-800', 'bg-caribic/80'],
    ]);
  });

  it.each([
    ['with a uid', 'u1', ['u1'], 'u1'],
    ['without a uid', undefined, [], null],
  ])('gives the initial work properties %s', (_name, uid, assignees, author) => {
    const now = new Date('2026-01-02T03:04:05.000Z');
    expect(initialWorkProperties(uid, now)).toEqual({
      assignee: { lastUpdateBy: author, updatedAt: '2026-01-02T03:04:05.000Z', value: assignees },
      status: {
        lastUpdateBy: author,
        updatedAt: '2026-01-02T03:04:05.000Z',
        value: { category: 'Active', id: 'TODO' },
      },
    });
  });

  it('ranks daily-update tasks in progress first, unranked ones tie', () => {
    expect(DAILY_TASK_STATUS_RANK).toEqual({ IN_PROGRESS: 1, TODO: 2, COMPLETED: 3 });
    expect(['COMPLETED', 'TODO', 'IN_PROGRESS'].sort(compareByDailyRank)).toEqual(['IN_PROGRESS', 'TODO', 'COMPLETED']);
    expect(compareByDailyRank('BACKLOG', 'TODO')).toBe(0);
    expect(compareByDailyRank(undefined, 'COMPLETED')).toBe(0);
  });

  it('writes local updatedAt as whole seconds', () => {
    expect(localUpdatedAt(new Date(1_700_000_000_999))).toEqual({ _nanoseconds: 0, _seconds: 1_700_000_000 });
  });
});
