// One message of the completion stream, read into what the stream client does with it.
import type { StreamChoice, StreamDelta } from '../core/model/ai-types';

export type StreamMessage =
  | { kind: 'done' }
  | { kind: 'error'; error: Record<string, unknown> }
  | { kind: 'ignored' }
  | { kind: 'tool_calls'; choice: StreamChoice }
  | { kind: 'content'; text: string; delta: StreamDelta };

function errorChunk(data: string): Record<string, unknown> | null {
  if (!data.includes('{"error"')) return null;
  try {
    const parsed = JSON.parse(data) as { error?: { code?: unknown } };
    const code = parsed?.error?.code;
    return code !== undefined && code !== null && code !== '' ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Throws on data that is not a chunk; the caller reports it and reads on. */
export function readStreamMessage(data: string): StreamMessage {
  if (data === '[DONE]') return { kind: 'done' };
  const error = errorChunk(data);
  if (error) return { kind: 'error', error };
  if (data.length < 2) return { kind: 'ignored' };
  const parsed = JSON.parse(data) as { choices?: StreamChoice[] };
  const choice = parsed.choices?.[0];
  if (!choice || typeof choice.delta !== 'object' || choice.delta === null) {
    throw new Error('A stream chunk without choices[0].delta');
  }
  const calls = choice.delta.tool_calls;
  if (Array.isArray(calls) && calls.length > 0) return { kind: 'tool_calls', choice };
  const content = choice.delta.content;
  return { kind: 'content', text: typeof content === 'string' ? content : '', delta: choice.delta };
}
