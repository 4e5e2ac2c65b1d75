// The goal conversation's rules: the one tool it offers, what of the conversation is shown, and the
// goal a tool turn made.
import type { ChatMessage, ToolDefinition } from '../core/model/ai-types';
import { AiToolName, AVAILABLE_TOOLS } from './tools/names';

/** The goal conversation offers only the goal report's tool. */
export function goalChatTools(): ToolDefinition[] {
  const definition = AVAILABLE_TOOLS[AiToolName.CREATE_GOAL_REPORT];
  return definition ? [definition] : [];
}

export interface ShownMessage {
  index: number;
  role: 'user' | 'assistant';
  text: string;
}

/** The user's and the assistant's texts; tool calls and results are not shown as messages. */
export function shownMessages(conversation: readonly ChatMessage[]): ShownMessage[] {
  const shown: ShownMessage[] = [];
  conversation.forEach((message, index) => {
    if ((message.role === 'user' || message.role === 'assistant') && typeof message.content === 'string') {
      const text = message.content.trim();
      if (text) shown.push({ index, role: message.role, text });
    }
  });
  return shown;
}

export interface MadeGoal {
  id: string;
  title: string;
}

/**
 * What the goal report's tool answered in a tool turn: the goal it stored, null when it failed (its
 * result is null or not a stored goal), or undefined when the turn did not run that tool.
 */
export function goalOfToolTurn(toolMessages: readonly ChatMessage[]): MadeGoal | null | undefined {
  const answer = toolMessages.find((message) => message.name === AiToolName.CREATE_GOAL_REPORT);
  if (!answer) return undefined;
  try {
    const stored = JSON.parse(typeof answer.content === 'string' ? answer.content : 'null') as unknown;
    if (stored && typeof stored === 'object') {
      const { id, title } = stored as { id?: unknown; title?: unknown };
      if (typeof id === 'string' && id) return { id, title: typeof title === 'string' ? title : '' };
    }
  } catch {
    // A result that is not JSON is no stored goal.
  }
  return null;
}
