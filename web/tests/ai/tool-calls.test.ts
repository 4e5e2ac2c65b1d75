// How the partial calls of a stream become the calls of the tool turn.
import { describe, expect, it } from 'vitest';
import { mergeToolCallChunks } from '../../ai/tool-calls';
import type { PartialToolCall, StreamChoice } from '../../core/model/ai-types';

const chunks = (...lists: PartialToolCall[][]): StreamChoice[] =>
  lists.map((tool_calls) => ({ delta: { tool_calls } }));
const call = (id: string, name: string, args: string) => ({
  id,
  type: 'function',
  function: { name, arguments: args },
});

const CASES: { name: string; chunks: StreamChoice[]; calls: ReturnType<typeof call>[] }[] = [
  {
    name: 'id and name first, arguments in later fragments, re-indented by 2 spaces',
    chunks: chunks(
      [{ index: 0, id: 'a', function: { name: 'getEntries', arguments: '' } }],
      [{ index: 0, function: { arguments: '{"daysRange":-7,' } }],
      [{ index: 0, function: { arguments: '"scope":"user"}' } }],
    ),
    calls: [call('a', 'getEntries', '{\n  "daysRange": -7,\n  "scope": "user"\n}')],
  },
  {
    name: 'a call that never gets argument text keeps the "{}" placeholder',
    chunks: chunks([{ id: 'a', function: { name: 'getUserActiveTasks' } }], [{ function: {} }]),
    calls: [call('a', 'getUserActiveTasks', '{}')],
  },
  {
    name: 'the placeholder gives way to the first real fragment',
    chunks: chunks([{ id: 'a', function: { name: 'fetchWebContent' } }], [{ function: { arguments: '{"url":"x"}' } }]),
    calls: [call('a', 'fetchWebContent', '{\n  "url": "x"\n}')],
  },
  {
    name: 'a call opened by an id but never named is folded into the call before it',
    chunks: chunks(
      [{ id: 'a', function: { name: 'createTask', arguments: '{"title":' } }],
      [{ id: 'b', function: { arguments: '"Plan"}' } }],
    ),
    calls: [call('a', 'createTask', '{\n  "title": "Plan"\n}')],
  },
  {
    name: 'a nameless first call is dropped; two named calls keep their order',
    chunks: chunks(
      [{ id: 'x', function: { arguments: '{"lost":1}' } }],
      [
        { id: 'a', function: { name: 'first', arguments: '{}' } },
        { id: 'b', function: { name: 'second', arguments: '{"n":2}' } },
      ],
    ),
    calls: [call('a', 'first', '{}'), call('b', 'second', '{\n  "n": 2\n}')],
  },
  {
    name: 'arguments that are not JSON are kept as they came',
    chunks: chunks([{ id: 'a', function: { name: 'broken', arguments: '{"half":' } }]),
    calls: [call('a', 'broken', '{"half":')],
  },
  {
    name: 'fragments before any id have no call to join',
    chunks: chunks([{ function: { arguments: 'stray' } }], [{ id: 'a', function: { name: 'ok', arguments: '{}' } }]),
    calls: [call('a', 'ok', '{}')],
  },
];

describe('tool-call merge', () => {
  it.each(CASES)('$name', ({ chunks: input, calls }) => {
    expect(mergeToolCallChunks(input)).toEqual(calls);
  });
});
