// The goal screens' rules: the progress read from a goal, the sections shown, and what an edit sends.
import { describe, expect, it } from 'vitest';
import { editedGoal, goalForm, goalProgress, goalSections, isGoalReached } from '../../tasks/goals/goal-view';
import type { GoalRecord } from '../../tasks/goals/useGoals';

const goal = (summary: GoalRecord['summary']): GoalRecord => ({
  id: 'g1',
  chatId: 'chat-1',
  isManuallyUpdated: false,
  title: 'Run a marathon',
  summary,
  advice: 'Train three times a week.',
  encouragement: 'You can do it!',
  ownerId: 'uid-ada',
  organizationId: 'org-1',
});

describe('goal progress', () => {
  it.each([
    [40, 40],
    [99.6, 100],
    [-3, 0],
    [250, 100],
    [undefined, 0],
    ['55' as unknown as number, 55],
    ['many' as unknown as number, 0],
  ])('%j reads as %j per cent', (stored, shown) => {
    expect(goalProgress(goal({ currentProgress: stored }))).toBe(shown);
  });

  it('a goal is reached at 100 per cent', () => {
    expect(isGoalReached(goal({ currentProgress: 100 }))).toBe(true);
    expect(isGoalReached(goal({ currentProgress: 99 }))).toBe(false);
    expect(isGoalReached(null)).toBe(false);
  });
});

describe('goal sections and edits', () => {
  it('shows the answers that are given, in reading order', () => {
    const sections = goalSections(
      goal({ feelings: 'Excited.', goal: 'Run 42 km.', benefits: '  ', nextStep: 'Buy shoes.' }),
    );
    expect(sections.map((part) => [part.key, part.heading, part.text])).toEqual([
      ['goal', 'goal.title', 'Run 42 km.'],
      ['nextStep', 'goal.nextStepTitle', 'Buy shoes.'],
      ['feelings', 'goal.feelingsTitle', 'Excited.'],
    ]);
  });

  it('an edit trims the texts, holds the progress to 0..100 and keeps the assistant’s texts', () => {
    const before = goal({ goal: 'Run 42 km.', currentProgress: 20 });
    const form = { ...goalForm(before), title: '  Marathon  ', nextStep: ' Buy shoes ', currentProgress: '140' };
    const after = editedGoal(before, form);
    expect(after.title).toBe('Marathon');
    expect(after.summary).toEqual({
      goal: 'Run 42 km.',
      benefits: '',
      progressIndicator: '',
      currentProgress: 100,
      nextStep: 'Buy shoes',
      feelings: '',
    });
    expect([after.advice, after.encouragement, after.chatId, after.id]).toEqual([
      'Train three times a week.',
      'You can do it!',
      'chat-1',
      'g1',
    ]);
  });
});
