// The daily update's AI summary, made when the user enters the "tasks" step.
import { asyncAIQuery } from '../../ai/useAIStream';
import { getAppPrompts } from '../../core/config/app-config';
import { summaryMessages } from '../model/entry-screen';

export const SUMMARY_MODEL = 'gpt-4o-mini';

export function requestDailySummary(title: string, plainText: string): Promise<string> {
  const messages = summaryMessages(getAppPrompts('base.summarize-entry-system'), title, plainText);
  // The layer rejects with the text collected so far; give the reporter an error it can name.
  return asyncAIQuery('', messages, [], SUMMARY_MODEL).catch((partial: unknown) => {
    throw new Error(`The daily summary request failed${partial ? `: ${String(partial)}` : ''}`);
  });
}
