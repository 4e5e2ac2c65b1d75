// Requests to the endpoints that answer with a line data stream (chat, suggestion, text generation).
import { postAiJson } from './ai';
import { readDataStream } from './data-stream';

export interface DataStreamRequest {
  headers?: Record<string, string>;
  signal?: AbortSignal;
  /** Each text part as it arrives. */
  onText?: (text: string) => void;
}

/** The whole answer; fails with the error part's text or a failed reply's body text. */
export async function requestDataStream(path: string, body: unknown, options: DataStreamRequest = {}): Promise<string> {
  const response = await postAiJson(path, body, { headers: options.headers, signal: options.signal });
  return readDataStream(response, options.onText);
}
