// What the goal screens show of a goal and what an edit sends back.
import type { GoalRecord, GoalSummary } from '../../core/model/goal-record';

/** The goal's progress as a whole per cent from 0 to 100; anything unreadable reads 0. */
export function goalProgress(goal: Pick<GoalRecord, 'summary'> | null | undefined): number {
  const value = Number(goal?.summary?.currentProgress);
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, Math.round(value)));
}

export const isGoalReached = (goal: Pick<GoalRecord, 'summary'> | null | undefined) => goalProgress(goal) >= 100;

export interface GoalForm {
  title: string;
  goal: string;
  benefits: string;
  progressIndicator: string;
  currentProgress: number | string;
  nextStep: string;
  feelings: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function goalForm(goal: GoalRecord): GoalForm {
  const summary: GoalSummary = goal.summary ?? {};
  return {
    title: text(goal.title),
    goal: text(summary.goal),
    benefits: text(summary.benefits),
    progressIndicator: text(summary.progressIndicator),
    currentProgress: goalProgress(goal),
    nextStep: text(summary.nextStep),
    feelings: text(summary.feelings),
  };
}

/** The goal with the form's changes; the assistant's advice and encouragement stay as they were. */
export function editedGoal(goal: GoalRecord, form: GoalForm): GoalRecord {
  return {
    ...goal,
    title: form.title.trim(),
    summary: {
      ...goal.summary,
      goal: form.goal.trim(),
      benefits: form.benefits.trim(),
      progressIndicator: form.progressIndicator.trim(),
      currentProgress: goalProgress({ summary: { currentProgress: Number(form.currentProgress) } }),
      nextStep: form.nextStep.trim(),
      feelings: form.feelings.trim(),
    },
  };
}

/** The summary's parts in reading order, each under its catalogue heading; empty parts are left out. */
export function goalSections(goal: GoalRecord): Array<{ key: keyof GoalSummary; heading: string; text: string }> {
  const summary = goal.summary ?? {};
  const parts: Array<[keyof GoalSummary, string]> = [
    ['goal', 'goal.title'],
    ['benefits', 'goal.benefitsTitle'],
    ['progressIndicator', 'goal.indicatorTitle'],
    ['nextStep', 'goal.nextStepTitle'],
    ['feelings', 'goal.feelingsTitle'],
  ];
  return parts
    .map(([key, heading]) => ({ key, heading, text: text(summary[key]).trim() }))
    .filter((part) => part.text !== '');
}
