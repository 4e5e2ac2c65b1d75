// The chat-completions shapes the AI layer sends and reads; in the core, since the AI query that
// the task screens make without importing the AI folder (`core/features.ts`) takes them.

export interface TextPart {
  type: 'text';
  text: string;
}

export interface ImagePart {
  type: 'image_url';
  image_url: { url: string };
}

export type ContentPart = TextPart | ImagePart;

export interface ToolCall {
  id: string;
  type: 'function';
  function: { name: string; arguments: string };
}

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant' | 'tool';
  content: string | null | ContentPart[];
  tool_calls?: ToolCall[];
  name?: string;
  tool_call_id?: string;
}

/** One partial call of a streamed chunk: every field may be missing. */
export interface PartialToolCall {
  index?: number;
  id?: string;
  type?: string;
  function?: { name?: string; arguments?: string };
}

export interface StreamDelta {
  content?: string | null;
  tool_calls?: PartialToolCall[];
  [key: string]: unknown;
}

export interface StreamChoice {
  delta: StreamDelta;
  [key: string]: unknown;
}

export type StreamState = 'start' | 'loading' | 'awaiting_tool_calls' | 'tool_calls' | 'done' | 'error';

export type OnUpdate = (text: unknown, state: StreamState, data?: unknown, context?: ChatMessage[]) => void;

/** A tool definition as offered to the model (function-definition form). */
export type ToolDefinition = Record<string, unknown>;
