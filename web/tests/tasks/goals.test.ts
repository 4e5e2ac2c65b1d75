// The goals client's failures: each names its own toast, returns null and keeps the list as it was.
import { describe, expect, it } from 'vitest';
import {
  GOAL_SAVE_FAILED,
  GOALS_LOAD_FAILED,
  GOAL_LOAD_FAILED,
  useGoals,
  type GoalRecord,
} from '../../tasks/goals/useGoals';
import type { CallableClient } from '../../core/gateway/callables';

const goal = (id: string): GoalRecord => ({
  id,
  chatId: '',
  isManuallyUpdated: false,
  title: id,
  summary: {},
  advice: '',
  encouragement: '',
  ownerId: 'uid-ada',
  organizationId: 'org-1',
});

// The service refusing a call is the one failure the page cannot bring about on the real service here.
const refusing: CallableClient = { call: () => Promise.reject(new Error('permission-denied')) };

describe('useGoals failures', () => {
  it.each([
    ['createGoal', (goals: ReturnType<typeof useGoals>) => goals.createGoal(goal('new')), GOAL_SAVE_FAILED],
    ['getGoal', (goals: ReturnType<typeof useGoals>) => goals.getGoal('g1'), GOAL_LOAD_FAILED],
    ['fetchGoals', (goals: ReturnType<typeof useGoals>) => goals.fetchGoals(), GOALS_LOAD_FAILED],
    ['updateGoal', (goals: ReturnType<typeof useGoals>) => goals.updateGoal('g1', goal('g1')), GOAL_SAVE_FAILED],
  ])('%s shows its toast and keeps the list', async (_name, run, toast) => {
    const toasts: string[] = [];
    const goals = useGoals({
      client: async () => refusing,
      uid: () => 'uid-ada',
      organizationId: () => 'org-1',
      toast: (message) => toasts.push(message),
    });
    goals.goals.value = [goal('g1'), goal('g0')];
    await expect(run(goals)).resolves.toBeNull();
    expect(toasts).toEqual([toast]);
    expect(goals.goals.value.map((each) => each.id)).toEqual(['g1', 'g0']);
  });
});
