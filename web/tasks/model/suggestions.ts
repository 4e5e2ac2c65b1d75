// The suggested-task request to the AI service and the reading of its answer. Pure functions.
import { initialWorkProperties } from '../../core/model/work-items';
import type { TaskRecord } from './task';

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export const SUGGESTION_QUERY_TYPE = 'gpt-4o-mini';
export const SUGGESTION_RESPONSE_FORMAT = { type: 'json_object' } as const;
export const SHOWN_SUGGESTIONS = 3;

export const SUGGESTION_SYSTEM_PROMPT = [
  'You are part of Halvorn: AI for Teams Win application.',
  `It's a app that claims: "Build a habit of work journaling to get AI insights and better teamwork."`,
  'Your role is to suggest one or multiple tasks for the user to do based on their note.',
  'Max three most important tasks.',
  'Respond only with valid json.',
  '{"tasks": [{"title": "Task title", "description": "Task description"}]}',
].join('\n');

const DEFAULT_TITLE = 'What are you up to today?';

export function suggestionMessages(
  entryTitle: string | null | undefined,
  content: string,
  addToContext: readonly ChatMessage[],
): ChatMessage[] {
  return [
    { role: 'system', content: SUGGESTION_SYSTEM_PROMPT },
    ...addToContext,
    { role: 'user', content: `\nTitle: ${entryTitle || DEFAULT_TITLE}\n${content}\n` },
  ];
}

export interface Suggestion {
  title: string;
  description: string;
}

/**
 * What an answer means for the shown list: "replace" with its suggestions (none for an unusable
 * answer), or "keep" for a JSON object without `tasks`.
 */
export type SuggestionOutcome = { kind: 'replace'; suggestions: Suggestion[] } | { kind: 'keep' };

export function readSuggestionAnswer(answer: string): SuggestionOutcome {
  const text = answer.replace('```json', '').replace('```', '').replace('`', '');
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: 'replace', suggestions: [] };
  }
  if (!parsed || typeof parsed !== 'object' || !('tasks' in parsed)) return { kind: 'keep' };
  const tasks = (parsed as { tasks: unknown }).tasks;
  if (!Array.isArray(tasks)) return { kind: 'replace', suggestions: [] };
  return {
    kind: 'replace',
    suggestions: tasks
      .filter((task): task is Record<string, unknown> => Boolean(task) && typeof task === 'object')
      .map((task) => ({
        title: typeof task.title === 'string' ? task.title : '',
        description: typeof task.description === 'string' ? task.description : '',
      })),
  };
}

export function suggestedTask(
  suggestion: Suggestion,
  uid: string | null | undefined,
  organizationId: string | undefined,
): TaskRecord {
  return {
    id: null,
    title: suggestion.title,
    properties: { WORK: initialWorkProperties(uid) },
    organizationId,
    attributes: { daily: { type: 'task' } },
    content: {
      type: 'doc',
      // A document may not hold an empty text node, so an empty description gives an empty paragraph.
      content: [
        suggestion.description
          ? { type: 'paragraph', content: [{ type: 'text', text: suggestion.description }] }
          : { type: 'paragraph' },
      ],
    },
  } as TaskRecord;
}
