import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { mount } from '@vue/test-utils';
import {
  readSuggestionAnswer,
  suggestedTask,
  suggestionMessages,
  SUGGESTION_SYSTEM_PROMPT,
} from '../../tasks/model/suggestions';
import { useTaskSuggestions, type AskAI } from '../../tasks/composables/task-suggestions';

const five = JSON.stringify({ tasks: [1, 2, 3, 4, 5].map((n) => ({ title: `T${n}`, description: `D${n}` })) });

describe('suggestion answers', () => {
  it.each([
    ['bare JSON', five, 5],
    ['a fenced block marked as JSON', '```json\n' + five + '\n```', 5],
    ['an inline code span', '`' + JSON.stringify({ tasks: [{ title: 'A', description: 'B' }] }), 1],
    ['text that is no JSON', 'Sure! Here are tasks.', 0],
    ['tasks that are no list', JSON.stringify({ tasks: 'none' }), 0],
  ])('%s', (_label, answer, count) => {
    const outcome = readSuggestionAnswer(answer);
    expect(outcome.kind).toBe('replace');
    if (outcome.kind === 'replace') expect(outcome.suggestions).toHaveLength(count);
  });

  it('keeps the shown list for an object without tasks', () => {
    expect(readSuggestionAnswer('{"note": "nothing"}')).toEqual({ kind: 'keep' });
  });

  it('asks with the system prompt, the context and the titled note', () => {
    expect(SUGGESTION_SYSTEM_PROMPT.split('\n')).toEqual([
      'You are part of Halvorn: AI for Teams Win application.',
      `It's a app that claims: "Build a habit of work journaling to get AI insights and better teamwork."`,
      'Your role is to suggest one or multiple tasks for the user to do based on their note.',
      'Max three most important tasks.',
      'Respond only with valid json.',
      '{"tasks": [{"title": "Task title", "description": "Task description"}]}',
    ]);
    const context = [{ role: 'user' as const, content: 'c' }];
    expect(suggestionMessages(null, 'body', context).slice(1)).toEqual([
      context[0],
      { role: 'user', content: '\nTitle: What are you up to today?\nbody\n' },
    ]);
  });

  it('makes an unsaved task of the user from a suggestion', () => {
    const made = suggestedTask({ title: 'Fix', description: 'The bug' }, 'u1', 'org1');
    expect(made).toMatchObject({
      id: null,
      title: 'Fix',
      organizationId: 'org1',
      attributes: { daily: { type: 'task' } },
      content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'The bug' }] }] },
    });
    expect((made.properties!.WORK!.assignee!.value as string[])[0]).toBe('u1');
  });
});

describe('suggestion requests', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function host(initial: string | null, ask: AskAI) {
    const content = ref<string | null>(initial);
    let state!: ReturnType<typeof useTaskSuggestions>;
    mount(
      defineComponent({
        setup() {
          state = useTaskSuggestions({
            content,
            entryTitle: () => 'Day',
            addToContext: () => [],
            uid: () => 'u1',
            organizationId: () => 'org1',
            ask,
          });
          return () => h('div');
        },
      }),
    );
    return { content, state: () => state };
  }

  it('asks on mount and 500 ms after the last change, as gpt-4o-mini for a JSON object', async () => {
    const ask = vi.fn<AskAI>(async () => five);
    const { content, state } = host('first', ask);
    await vi.advanceTimersByTimeAsync(0);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(ask.mock.calls[0]!.slice(2)).toEqual([[], 'gpt-4o-mini', { type: 'json_object' }]);
    expect(state().suggestions.value).toHaveLength(5);
    content.value = 'second';
    await nextTick();
    await vi.advanceTimersByTimeAsync(300);
    content.value = 'third';
    await nextTick();
    await vi.advanceTimersByTimeAsync(499);
    expect(ask).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(ask).toHaveBeenCalledTimes(2);
    expect(ask.mock.calls[1]![1].at(-1)!.content).toContain('third');
  });

  it('shows the newest request’s answer even when an older one answers later', async () => {
    const answers: Array<(text: string) => void> = [];
    const ask: AskAI = () => new Promise((resolve) => answers.push(resolve));
    const { content, state } = host('old text', ask);
    await vi.advanceTimersByTimeAsync(0);
    content.value = 'new text';
    await nextTick();
    await vi.advanceTimersByTimeAsync(500);
    expect(answers).toHaveLength(2);
    answers[1]!(JSON.stringify({ tasks: [{ title: 'New', description: '' }] }));
    await vi.advanceTimersByTimeAsync(0);
    answers[0]!(JSON.stringify({ tasks: [{ title: 'Old', description: '' }] }));
    await vi.advanceTimersByTimeAsync(0);
    expect(state().suggestions.value.map((task) => task.title)).toEqual(['New']);
  });

  it('a failed request empties the list', async () => {
    let fail = false;
    const ask: AskAI = async () => {
      if (fail) throw 'rate limited';
      return five;
    };
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { content, state } = host('x', ask);
    await vi.advanceTimersByTimeAsync(0);
    expect(state().suggestions.value).toHaveLength(5);
    fail = true;
    content.value = 'y';
    await nextTick();
    await vi.advanceTimersByTimeAsync(500);
    expect(state().suggestions.value).toEqual([]);
    errors.mockRestore();
  });
});
