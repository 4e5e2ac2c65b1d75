// Local builds only: lets the end-to-end tests ask the real request layer a question, so that the
// local AI's tool calls run through the page's own tool set.
import { startStreaming } from '../ai/useAIStream';
import type { ChatMessage, StreamState } from '../shell/model/ai-types';

export interface AskResult {
  states: StreamState[];
  text: string;
  context: ChatMessage[];
}

declare global {
  interface Window {
    __OSTRELLE_AI__?: { ask(question: string): Promise<AskResult> };
  }
}

export function exposeAiTestHooks(): void {
  window.__OSTRELLE_AI__ = {
    ask: async (question) => {
      const context: ChatMessage[] = [{ role: 'user', content: question }];
      const states: StreamState[] = [];
      let text = '';
      await startStreaming(
        question,
        (chunk, state) => {
          states.push(state);
          if (state === 'loading' && typeof chunk === 'string') text += chunk;
        },
        context,
      );
      return { states, text, context: JSON.parse(JSON.stringify(context)) as ChatMessage[] };
    },
  };
}
