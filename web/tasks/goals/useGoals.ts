// `useGoals`: the goal reports of `dailyGoals` and the page's list of them, newest first.
import type { Ref } from 'vue';
import type { GoalRecord } from '../../core/model/goal-record';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { entriesClient } from '../../core/gateway/callable-client';
import { sendAction, type ActionOf, type CallableClient } from '../../core/gateway/callables';
import { showToast } from '../../core/layout/toaster';
import { reportError } from '../../core/report-error';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';

export type { GoalRecord };

export const GOAL_SAVE_FAILED = 'Failed to save a goal.';
export const GOAL_LOAD_FAILED = 'Failed to load a goal.';
export const GOALS_LOAD_FAILED = 'Failed to load goals.';

export interface GoalsDeps {
  client: () => Promise<CallableClient>;
  uid: () => string;
  organizationId: () => string | undefined;
  toast: (message: string) => void;
}

function defaultDeps(): GoalsDeps {
  const user = useCurrentUser();
  const daily = useDaily();
  return {
    client: entriesClient,
    uid: () => user.value?.uid ?? '',
    organizationId: () => daily.activeOrganizationId.value,
    toast: (message) => void showToast(message, { color: 'danger' }).catch(reportError),
  };
}

export function useGoalsList(): Ref<GoalRecord[]> {
  return useSharedState<GoalRecord[]>('goals', () => []);
}

export function useGoals(overrides: Partial<GoalsDeps> = {}) {
  const deps: GoalsDeps = { ...defaultDeps(), ...overrides };
  const goals = useGoalsList();

  async function call<A extends ActionOf<'dailyGoals'>>(action: A, payload: Record<string, unknown>, failure: string) {
    try {
      return await sendAction(await deps.client(), 'dailyGoals', action, payload);
    } catch (error) {
      console.error(error);
      deps.toast(failure);
      return null;
    }
  }

  async function createGoal(newGoal: GoalRecord): Promise<GoalRecord | null> {
    const stored = await call('ADD_GOAL', { newGoal }, GOAL_SAVE_FAILED);
    if (stored) goals.value = [stored, ...goals.value];
    return stored;
  }

  function getGoal(goalId: string): Promise<GoalRecord | null> {
    return call('GET_GOAL', { goalId }, GOAL_LOAD_FAILED);
  }

  async function fetchGoals(): Promise<GoalRecord[] | null> {
    const list = await call(
      'FETCH_GOALS',
      { userId: deps.uid(), organizationId: deps.organizationId() },
      GOALS_LOAD_FAILED,
    );
    if (!Array.isArray(list)) return null;
    goals.value = list;
    return list;
  }

  async function updateGoal(goalId: string, goal: GoalRecord, manual = true): Promise<true | null> {
    const stored = await call(
      'UPDATE_GOAL',
      { goalId, goal: { ...goal, isManuallyUpdated: manual } },
      GOAL_SAVE_FAILED,
    );
    if (!stored) return null;
    goals.value = goals.value.map((each) => (each.id === goalId ? stored : each));
    return true;
  }

  return { goals, createGoal, getGoal, fetchGoals, updateGoal };
}
