// The recorder's pure rules: the "$" clean-up, the merge, the prompt, the meter, the device defaults
// the failure texts of a start and the archive's date.
import { describe, expect, it } from 'vitest';
import { getFormattedDate } from '../../recorder/archive';
import { defaultSelection, type AudioDevice } from '../../recorder/devices';
import { LANGUAGES } from '../../recorder/languages';
import { BAR_COUNT, levelsOf, smoothTowards } from '../../recorder/meter';
import { startFailureMessage } from '../../recorder/recording-control';
import {
  cleanTranscription,
  documentPrompt,
  mergeTranscript,
  reviseTranscript,
  revisionOf,
  tentativeOf,
  transcriptRows,
  type BacklogChunk,
  type TranscriptItem,
} from '../../recorder/transcript';

describe('the "$" clean-up', () => {
  it.each([
    ['$$$Hello $ world$$', 'Hello world'],
    ['$$$$', '$'],
    ['a $$$ b', 'a  b'],
    ['price $5', 'price $5'],
    ['$$$a$ b$$', 'ab'],
    ['$ $ x', 'x'],
    ['', ''],
  ])('case %#', (text, cleaned) => {
    expect(cleanTranscription(text)).toBe(cleaned);
  });
});

const item = (text: string, source: TranscriptItem['source'], timestamp: number): TranscriptItem => ({
  text,
  source,
  timestamp,
});

describe('the merged transcript', () => {
  it('joins runs of one source in capture order and drops blank items', () => {
    const merged = mergeTranscript([
      item('second', 'mic', 20),
      item('   ', 'system_audio', 15),
      item('first', 'mic', 10),
      item('they said', 'system_audio', 30),
      item('', 'mic', 35),
      item('again', 'mic', 40),
    ]);
    expect(merged).toEqual([
      item('first second', 'mic', 10),
      item('they said', 'system_audio', 30),
      item('again', 'mic', 40),
    ]);
  });

  it('leaves the stored items unchanged', () => {
    const items = [item('a', 'mic', 1), item('b', 'mic', 2)];
    mergeTranscript(items);
    expect(items).toEqual([item('a', 'mic', 1), item('b', 'mic', 2)]);
  });
});

describe("a reply's revision", () => {
  it.each([
    [{ revises: { chunk: '4', words: 2 } }, { chunk: '4', words: 2 }],
    [{ revises: { chunk: '4', words: 0 } }, { chunk: '4', words: 0 }],
    [{}, null],
    [{ revises: null }, null],
    [{ revises: { chunk: 4, words: 2 } }, null],
    [{ revises: { chunk: '4', words: -1 } }, null],
    [{ revises: { chunk: '4', words: 1.5 } }, null],
    [{ revises: { chunk: '4' } }, null],
  ])('reads %j as %j', (reply, revision) => {
    expect(revisionOf(reply)).toEqual(revision);
  });

  it.each([
    [{ tentative: 3 }, 3],
    [{ tentative: 0 }, 0],
    [{}, undefined],
    [{ tentative: -1 }, undefined],
    [{ tentative: '2' }, undefined],
  ])('reads the tentative count of %j as %j', (reply, count) => {
    expect(tentativeOf(reply)).toBe(count);
  });

  it('takes the words off the item it names only while it has them, dropping an item left empty', () => {
    const items: TranscriptItem[] = [
      { text: 'we  will sh', source: 'mic', timestamp: 1, chunk: '1', tentative: 1 },
      { text: 'sh', source: 'system_audio', timestamp: 2, chunk: '2', tentative: 1 },
    ];
    const revised = reviseTranscript(items, { chunk: '1', words: 1 });
    expect(revised).toEqual([
      { text: 'we will', source: 'mic', timestamp: 1 },
      { text: 'sh', source: 'system_audio', timestamp: 2, chunk: '2', tentative: 1 },
    ]);
    expect(reviseTranscript(revised!, { chunk: '1', words: 1 })).toBeNull();
    expect(reviseTranscript(items, { chunk: '1', words: 2 })).toBeNull();
    expect(reviseTranscript(items, { chunk: '3', words: 1 })).toBeNull();
    expect(reviseTranscript(items, { chunk: '2', words: 1 })).toEqual([items[0]]);
    expect(items[0]!.text).toBe('we  will sh');
  });
});

describe('the shown conversation with chunks still to come', () => {
  const said = (text: string, source: TranscriptItem['source'], timestamp: number): TranscriptItem => ({
    text,
    source,
    timestamp,
  });
  const held = (id: number, source: BacklogChunk['source'], timestamp: number, failure = ''): BacklogChunk => ({
    id,
    source,
    timestamp,
    state: failure ? 'failed' : 'waiting',
    failure,
  });
  const shown = (items: TranscriptItem[], backlog: BacklogChunk[]) =>
    transcriptRows(items, backlog).map((row) =>
      row.kind === 'text'
        ? `${row.item.source}: ${row.item.text}`
        : row.kind === 'waiting'
          ? `waiting ${row.count} from ${row.timestamp}`
          : `failed ${row.chunk.id}: ${row.chunk.failure}`,
    );

  it.each([
    ['no backlog: the merged transcript', [said('a', 'mic', 1), said('b', 'mic', 2)], [], ['mic: a b']],
    [
      'a waiting chunk keeps the texts around it apart, in its place by capture time',
      [said('a', 'mic', 1), said('c', 'mic', 3)],
      [held(1, 'mic', 2)],
      ['mic: a', 'waiting 1 from 2', 'mic: c'],
    ],
    [
      'waiting chunks side by side make one mark that counts them, whatever their source',
      [said('a', 'mic', 1)],
      [held(1, 'mic', 2), held(2, 'system_audio', 3), held(3, 'mic', 4)],
      ['mic: a', 'waiting 3 from 2'],
    ],
    [
      'a failed chunk stands alone and splits the waiting ones',
      [],
      [held(1, 'mic', 2), held(2, 'mic', 3, 'Request timeout'), held(3, 'mic', 4)],
      ['waiting 1 from 2', 'failed 2: Request timeout', 'waiting 1 from 4'],
    ],
    [
      'blank texts still do not show',
      [said('  ', 'mic', 1), said('b', 'system_audio', 3)],
      [held(1, 'mic', 2)],
      ['waiting 1 from 2', 'system_audio: b'],
    ],
  ])('%s', (_name, items, backlog, rows) => {
    expect(shown(items, backlog)).toEqual(rows);
  });

  it('leaves the items themselves unchanged', () => {
    const items = [said('a', 'mic', 1), said('b', 'mic', 3)];
    transcriptRows(items, [held(1, 'system_audio', 5)]);
    expect(items).toEqual([said('a', 'mic', 1), said('b', 'mic', 3)]);
  });

  // One list that changes as a meeting goes on, each state drawn again from what was kept before.
  it('stays right as the same lists change between renders', () => {
    const items = [said('a', 'mic', 1), said('b', 'mic', 2)];
    const backlog: BacklogChunk[] = [];
    const late = said('d', 'mic', 9);
    const steps: [string, () => void, string[]][] = [
      ['two items', () => {}, ['mic: a b']],
      [
        'a later item with a chunk still waiting before it',
        () => {
          items.push(said('c', 'mic', 4));
          backlog.push(held(1, 'mic', 3));
        },
        ['mic: a b', 'waiting 1 from 3', 'mic: c'],
      ],
      [
        'the waiting chunk transcribed, out of arrival order',
        () => {
          backlog.pop();
          items.push(said('x', 'mic', 3));
        },
        ['mic: a b x c'],
      ],
      [
        'a failed chunk tried again between the first two',
        () => backlog.push(held(2, 'mic', 1.5, 'Request timeout')),
        ['mic: a', 'failed 2: Request timeout', 'mic: b x c'],
      ],
      ['the failed chunk gone again', () => backlog.pop(), ['mic: a b x c']],
      [
        'the first items used up by a document, a late one kept',
        () => {
          items.splice(0, items.length, late);
        },
        ['mic: d'],
      ],
      ['an earlier item after it', () => items.push(said('e', 'mic', 8)), ['mic: e d']],
      [
        'the other side speaks between them',
        () => items.push(said('f', 'system_audio', 8.5)),
        ['mic: e', 'system_audio: f', 'mic: d'],
      ],
    ];
    for (const [name, change, rows] of steps) {
      change();
      const drawn = transcriptRows(items, backlog);
      expect([name, shown(items, backlog)]).toEqual([name, rows]);
      for (const row of drawn) if (row.kind === 'text') expect(row.parts.join('')).toBe(row.item.text);
    }
  });

  it('draws a growing run in parts, a new item changing the last part only', () => {
    const items: TranscriptItem[] = [];
    let before: readonly string[] = [];
    for (let index = 0; index < 100; index += 1) {
      items.push(said(`word${index}`, 'system_audio', index));
      const [row] = transcriptRows(items, []);
      if (row?.kind !== 'text') throw new Error('expected one text row');
      const parts = [...row.parts];
      expect(parts.join('')).toBe(items.map((item) => item.text).join(' '));
      // Every part but the last is the very text drawn before, so its text node is left alone.
      const settled = parts.length === before.length ? parts.length - 1 : before.length;
      for (let at = 0; at < settled; at += 1) expect(parts[at]).toBe(before[at]);
      expect(parts.length).toBeGreaterThan(before.length === 0 ? 0 : before.length - 1);
      before = parts;
    }
    expect(before.length).toBeGreaterThan(1);
  });
});

describe('the document prompt', () => {
  it('is the fixed text, the merged texts a line each, and the note with its exact blanks', () => {
    const prompt = documentPrompt(
      [item('Hello all.', 'mic', 1), item('Budget is fine', 'system_audio', 2)],
      'my notes',
    );
    expect(prompt).toBe(
      "Don't make any thing that wasn't said! If it's meeting create: Summary, Overview, Conclusions, Action Items. " +
        'Create a document from the following transcriptions: Hello all.\nBudget is fine.\n\n' +
        '            Combine with the following notes from the user: my notes.\n        ',
    );
  });
});

describe('the level meter', () => {
  const noRandom = () => 0;

  it('averages (byte × scale / 255)^0.7 over 50 equal runs, scaled to the largest byte', () => {
    const bytes = new Uint8Array(100);
    for (let at = 0; at < 100; at++) bytes[at] = at < 50 ? 0 : 100;
    const levels = levelsOf(bytes, noRandom);
    expect(levels).toHaveLength(BAR_COUNT);
    expect(levels.slice(0, 25)).toEqual(Array(25).fill(0));
    for (const level of levels.slice(25)) expect(level).toBeCloseTo(1, 12);
    const mixed = levelsOf(Uint8Array.of(...Array(50).fill(51), ...Array(50).fill(255)), noRandom);
    expect(mixed[0]).toBeCloseTo((0.2 ** 0.7 + 0.2 ** 0.7) / 2, 10);
  });

  it.each([
    ['an empty file', new Uint8Array(0)],
    ['a file shorter than 50 bytes', Uint8Array.of(79, 103, 103, 83)],
  ])('shows only the random part for %s', (_name, bytes) => {
    expect(levelsOf(bytes, () => 0.5)).toEqual(Array(BAR_COUNT).fill(0.05));
  });

  it('caps at 1, copes with a large file, and smooths 30 % of the way per frame', () => {
    const big = new Uint8Array(2_000_000).fill(255);
    expect(levelsOf(big, () => 1)).toEqual(Array(BAR_COUNT).fill(1));
    const levels = [0, 1, 0.5];
    smoothTowards(levels, [1, 0, 0.5]);
    expect(levels).toEqual([0.3, 0.7, 0.5]);
  });
});

describe('devices', () => {
  const system: AudioDevice = { name: 'System Audio', id: 'system:default', is_input: false };
  it.each([
    [
      'an input named "default" wins',
      [{ name: 'USB', id: 'u', is_input: true }, { name: 'Default Mic', id: 'd', is_input: true }, system],
      '',
      'd',
    ],
    [
      '"Built-in" and "internal" count too',
      [
        { name: 'USB', id: 'u', is_input: true },
        { name: 'Internal Microphone', id: 'i', is_input: true },
      ],
      '',
      'i',
    ],
    [
      'the only input is taken though unnamed',
      [{ name: 'Test Microphone', id: 'Test Microphone', is_input: true }, system],
      '',
      'Test Microphone',
    ],
    ['a made choice stays, even for a device now gone', [{ name: 'Default', id: 'd', is_input: true }], 'gone', 'gone'],
    ['no input leaves none', [system], '', ''],
  ])('%s', (_name, devices, selected, expected) => {
    expect(defaultSelection(devices as AudioDevice[], selected, '').selectedMic).toBe(expected);
  });

  it('takes the system entry by name and keeps a chosen one', () => {
    expect(defaultSelection([system], '', '').selectedSystem).toBe('system:default');
    expect(defaultSelection([system], '', 'other').selectedSystem).toBe('other');
    expect(defaultSelection([{ name: 'Speakers', id: 's', is_input: false }], '', '').selectedSystem).toBe('');
  });
});

describe('start failures', () => {
  it.each([
    [
      'Failed to create audio tap. Please grant screen recording permission in System Preferences and restart the app: -1',
      'Please grant screen recording permission in System Preferences and restart the app to enable system audio recording',
    ],
    [
      'Failed to start microphone recording: Failed to find input device',
      'Please grant microphone permission and try again',
    ],
    [
      'microphone and screen recording permission',
      'Please grant screen recording permission in System Preferences and restart the app to enable system audio recording',
    ],
    ['Failed to connect to PulseAudio', 'Failed to start recording: Failed to connect to PulseAudio'],
  ])('%j', (text, message) => {
    expect(startFailureMessage(text)).toBe(message);
  });
});

it('offers the 57 languages from Afrikaans to Welsh with English among them', () => {
  expect(LANGUAGES).toHaveLength(57);
  expect(LANGUAGES[0]).toEqual({ code: 'af', name: 'Afrikaans' });
  expect(LANGUAGES.at(-1)).toEqual({ code: 'cy', name: 'Welsh' });
  expect(new Set(LANGUAGES.map((language) => language.code)).size).toBe(57);
  expect(LANGUAGES.find((language) => language.code === 'de')?.name).toBe('German');
});

describe("the archive's date", () => {
  it.each([
    [new Date(2026, 2, 1, 21, 5), 'March 1, 2026 9:05 PM'],
    [new Date(2026, 11, 16, 0, 0), 'December 16, 2026 12:00 AM'],
    [new Date(2026, 0, 9, 12, 30), 'January 9, 2026 12:30 PM'],
  ])('%s', (date, text) => {
    expect(getFormattedDate(date.getTime())).toBe(text);
  });
});
