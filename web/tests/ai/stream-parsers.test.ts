// The two stream readers against byte streams cut at every possible place: inside a UTF-8 character,
// inside "data:", between "\r" and "\n", just before "[DONE]".
import { describe, expect, it } from 'vitest';
import { createDataStreamParser } from '../../core/gateway/data-stream';
import { createEventStreamParser } from '../../ai/event-stream';
import { readStreamMessage, type StreamMessage } from '../../ai/stream-message';

const encode = (text: string) => new TextEncoder().encode(text);

/** Every way of cutting the bytes in two, and byte by byte. */
function cuts(bytes: Uint8Array): Uint8Array[][] {
  const ways: Uint8Array[][] = [[bytes], Array.from(bytes, (byte) => Uint8Array.of(byte))];
  for (let at = 1; at < bytes.length; at++) ways.push([bytes.subarray(0, at), bytes.subarray(at)]);
  return ways;
}

function summary(message: StreamMessage): string {
  if (message.kind === 'content') return `text:${message.text}`;
  if (message.kind === 'error') return `error:${JSON.stringify(message.error)}`;
  if (message.kind === 'tool_calls') return `tools:${message.choice.delta.tool_calls?.length}`;
  return message.kind;
}

function readEvents(parts: Uint8Array[]): string[] {
  const seen: string[] = [];
  const parser = createEventStreamParser((event) => {
    if (event.type !== 'message') return seen.push(`event:${event.type}`);
    try {
      seen.push(summary(readStreamMessage(event.data)));
    } catch {
      seen.push('unreadable');
    }
  });
  parts.forEach((part) => parser.push(part));
  parser.end();
  return seen;
}

const chunk = (delta: object) => `data: ${JSON.stringify({ choices: [{ index: 0, delta }] })}\n\n`;

const EVENT_STREAMS: { name: string; body: string; expected: string[] }[] = [
  {
    name: 'text with two- three- and four-byte characters',
    body: chunk({ content: 'Grüße, ' }) + chunk({ content: '日本 🎙️' }) + 'data: [DONE]\n\n',
    expected: ['text:Grüße, ', 'text:日本 🎙️', 'done'],
  },
  {
    name: 'a chunk without content, a one-character event and a role-only delta',
    body: chunk({ role: 'assistant' }) + 'data: x\n\n' + chunk({ content: 'a' }) + 'data: [DONE]\n\n',
    expected: ['text:', 'ignored', 'text:a', 'done'],
  },
  {
    name: 'CRLF line ends, a comment, a field without a space and a BOM',
    body:
      '\uFEFF: keep-alive\r\n\r\ndata:' +
      JSON.stringify({ choices: [{ delta: { content: 'ok' } }] }) +
      '\r\n\r\ndata: [DONE]\r\n\r\n',
    expected: ['text:ok', 'done'],
  },
  {
    name: 'an error chunk with a code, and one without',
    body: 'data: {"error":{"message":"no code"}}\n\ndata: {"error":{"code":"rate_limit_exceeded","message":"slow"}}\n\n',
    expected: ['unreadable', 'error:{"error":{"code":"rate_limit_exceeded","message":"slow"}}'],
  },
  {
    name: 'data split over two data lines joins with a line break',
    body: 'data: {"choices":[{"delta":\ndata: {"content":"two lines"}}]}\n\ndata: [DONE]\n\n',
    expected: ['text:two lines', 'done'],
  },
  {
    name: 'named events, text that is not JSON, and a tool-call chunk',
    body:
      'event: ping\ndata: {}\n\ndata: not json\n\n' +
      chunk({ tool_calls: [{ index: 0, id: 'call_1', function: { name: 'getEntries', arguments: '' } }] }) +
      'data: [DONE]\n\n',
    expected: ['event:ping', 'unreadable', 'tools:1', 'done'],
  },
  {
    name: 'an event without its blank line at the end is dropped',
    body: chunk({ content: 'kept' }) + 'data: [DONE]',
    expected: ['text:kept'],
  },
];

describe('server-sent event stream', () => {
  it.each(EVENT_STREAMS)('$name, cut anywhere', ({ body, expected }) => {
    const bytes = encode(body);
    for (const parts of cuts(bytes)) expect(readEvents(parts)).toEqual(expected);
  });
});

function readDataLines(parts: Uint8Array[]): { texts: string[]; error: string | null } {
  const texts: string[] = [];
  try {
    const parser = createDataStreamParser((text) => texts.push(text));
    parts.forEach((part) => parser.push(part));
    parser.end();
    return { texts, error: null };
  } catch (error) {
    return { texts, error: (error as Error).message };
  }
}

const DATA_STREAMS: { name: string; body: string; texts: string[]; error: string | null }[] = [
  {
    name: 'text parts with multi-byte characters',
    body: '0:"## Zusammenfassung\\n"\n0:"Käse – 日本"\n',
    texts: ['## Zusammenfassung\n', 'Käse – 日本'],
    error: null,
  },
  {
    name: 'every ignored code between text parts, and a last line without its line break',
    body:
      'f:{"messageId":"m"}\n0:"a"\n2:[{"x":1}]\n8:[{}]\n9:{"toolCallId":"t"}\na:{"toolCallId":"t","result":1}\n' +
      'b:{"toolCallId":"t"}\nc:{"toolCallId":"t","argsTextDelta":"{"}\ng:"thinking"\n0:"b"\n' +
      'e:{"finishReason":"stop"}\nd:{"finishReason":"stop"}',
    texts: ['a', 'b'],
    error: null,
  },
  {
    name: 'an error part fails with its text',
    body: '0:"partial"\n3:"The model is not available"\n0:"never"\n',
    texts: ['partial'],
    error: 'The model is not available',
  },
  {
    name: 'CRLF line ends',
    body: '0:"one"\r\n0:"two"\r\n',
    texts: ['one', 'two'],
    error: null,
  },
];

describe('line data stream', () => {
  it.each(DATA_STREAMS)('$name, cut anywhere', ({ body, texts, error }) => {
    for (const parts of cuts(encode(body))) expect(readDataLines(parts)).toEqual({ texts, error });
  });

  it('fails on a line that is not a part of the form', () => {
    expect(readDataLines([encode('<html>oops</html>\n')]).error).toMatch(/Not a part of the data stream/);
    expect(readDataLines([encode('0:not json\n')]).error).toMatch(/Not a part of the data stream/);
  });
});
