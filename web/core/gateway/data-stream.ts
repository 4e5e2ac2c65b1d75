// The line data stream of the chat, suggestion and text-generation endpoints: one part a line, a type
// code, a colon and a JSON value. Text parts (0) make the answer; an error part (3) fails it.

const IGNORED_CODES = new Set(['2', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g']);

export class DataStreamError extends Error {}

export interface DataStreamParser {
  push(bytes: Uint8Array): void;
  end(): void;
}

/** Calls `onText` with each text part in order; throws `DataStreamError` on an error part or a bad line. */
export function createDataStreamParser(onText: (text: string) => void): DataStreamParser {
  const decoder = new TextDecoder('utf-8');
  let pending = '';

  function line(text: string): void {
    if (text.trim() === '') return;
    const colon = text.indexOf(':');
    const code = colon < 0 ? '' : text.slice(0, colon);
    if (code !== '0' && code !== '3' && !IGNORED_CODES.has(code)) {
      throw new DataStreamError(`Not a part of the data stream: ${text.slice(0, 80)}`);
    }
    let value: unknown;
    try {
      value = JSON.parse(text.slice(colon + 1));
    } catch {
      throw new DataStreamError(`Not a part of the data stream: ${text.slice(0, 80)}`);
    }
    if (code === '0' || code === '3') {
      if (typeof value !== 'string') throw new DataStreamError(`Part ${code} must carry a text`);
      if (code === '3') throw new DataStreamError(value);
      onText(value);
    }
  }

  function drain(): void {
    const lines = pending.split('\n');
    pending = lines.pop() ?? '';
    for (const text of lines) line(text.endsWith('\r') ? text.slice(0, -1) : text);
  }

  return {
    push(bytes) {
      pending += decoder.decode(bytes, { stream: true });
      drain();
    },
    end() {
      pending += decoder.decode();
      drain();
      line(pending);
      pending = '';
    },
  };
}

/** Reads a whole data-stream reply; a status other than 2xx fails with the reply's body text. */
export async function readDataStream(response: Response, onText: (text: string) => void = () => {}): Promise<string> {
  if (!response.ok) throw new DataStreamError(await response.text());
  let answer = '';
  const parser = createDataStreamParser((text) => {
    answer += text;
    onText(text);
  });
  if (!response.body) {
    parser.push(new Uint8Array(await response.arrayBuffer()));
  } else {
    const reader = response.body.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parser.push(value);
      }
    } catch (error) {
      await reader.cancel().catch(() => {});
      throw error;
    }
  }
  parser.end();
  return answer;
}
