// The goal conversation: it offers the goal report's tool alone, shows only the spoken turns, and
// reads the goal its tool turn stored (or that the tool failed).
import { describe, expect, it } from 'vitest';
import { goalChatTools, goalOfToolTurn, shownMessages } from '../../ai/goal-chat';
import type { ChatMessage } from '../../core/model/ai-types';

describe('the goal conversation', () => {
  it('offers only createGoalReport', () => {
    const names = goalChatTools().map((tool) => (tool as { function: { name: string } }).function.name);
    expect(names).toEqual(['createGoalReport']);
  });

  it('shows the user’s and the assistant’s texts, not the tool turn', () => {
    const conversation: ChatMessage[] = [
      { role: 'user', content: "Let's discuss your goal" },
      { role: 'assistant', content: '1) What goal would you like to reach?' },
      { role: 'user', content: '  ' },
      { role: 'assistant', content: null, tool_calls: [] },
      { role: 'tool', name: 'createGoalReport', tool_call_id: 'c1', content: '{"id":"g1"}' },
      { role: 'assistant', content: 'Saved.' },
    ];
    expect(shownMessages(conversation).map((message) => [message.index, message.role, message.text])).toEqual([
      [0, 'user', "Let's discuss your goal"],
      [1, 'assistant', '1) What goal would you like to reach?'],
      [5, 'assistant', 'Saved.'],
    ]);
  });

  it.each([
    [
      [{ role: 'tool', name: 'createGoalReport', content: '{"id":"g1","title":"Piano"}' }],
      { id: 'g1', title: 'Piano' },
    ],
    [[{ role: 'tool', name: 'createGoalReport', content: 'null' }], null],
    [[{ role: 'tool', name: 'createGoalReport', content: '{"result":"Failed to process"}' }], null],
    [[{ role: 'tool', name: 'createGoalReport', content: 'not json' }], null],
    [[{ role: 'tool', name: 'createTask', content: '{"id":"t1"}' }], undefined],
  ] as Array<[ChatMessage[], unknown]>)('a tool turn %j made %j', (messages, made) => {
    expect(goalOfToolTurn(messages)).toEqual(made);
  });
});
