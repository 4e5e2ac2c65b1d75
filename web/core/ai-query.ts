// The AI query that the entries and the task screens make without importing the AI folder: the AI
// folder offers its request layer here, and the app's start-up has it offered.
import type { ChatMessage, ToolDefinition } from './model/ai-types';

export type AIQuery = (
  query: string,
  context?: ChatMessage[],
  tools?: ToolDefinition[],
  queryType?: string,
  responseFormat?: unknown,
) => Promise<string>;

let offered: AIQuery | null = null;

export function offerAIQuery(query: AIQuery | null): void {
  offered = query;
}

/** The whole answer's text; rejects, as the AI layer does, when nothing offered a query. */
export function asyncAIQuery(...args: Parameters<AIQuery>): Promise<string> {
  if (!offered) return Promise.reject(new Error('No AI query was offered'));
  return offered(...args);
}
