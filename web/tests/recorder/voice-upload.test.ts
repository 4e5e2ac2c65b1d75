// @vitest-environment node
// The voice upload and the chunk flow against a real HTTP server, with the runtime's own fetch,
// FormData and Blob (jsdom's cannot travel through Node's fetch; in the page they are the browser's).
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  configureTranscription,
  handleAudioChunk,
  resetRecordingSession,
  retryFailedChunk,
  BUSY_RETRIES_AFTER_STOP,
  settledChunkFlows,
} from '../../recorder/recording-session';
import { useRecorderState } from '../../recorder/state';
import { mergeTranscript, transcriptRows } from '../../recorder/transcript';
import { computed, toRaw } from 'vue';
import {
  retryAfterMs,
  RetryableVoiceError,
  useVoiceTranscription,
  VOICE_UPLOADS_AT_ONCE,
} from '../../recorder/voice-transcription';
import type { AudioChunk } from '../../core/desktop/audio-chunks';
import { startScriptedAiServer, type Received, type ScriptedAiServer } from '../ai/scripted-ai-server';

let server: ScriptedAiServer;
beforeAll(async () => {
  server = await startScriptedAiServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());
afterEach(() => vi.restoreAllMocks());

const json = (value: unknown) => ({ contentType: 'application/json', pieces: [JSON.stringify(value)] });
const chunk = (marker: string, source: AudioChunk['source'], timestamp: number): AudioChunk => ({
  chunk: [79, 103, 103, 83, ...Array.from(marker, (char) => char.charCodeAt(0))],
  timestamp,
  source,
});
const fields = (request: Received) =>
  [
    ...request.body.matchAll(/name="([^"]+)"(?:; filename="([^"]+)")?\r\n(?:Content-Type: ([^\r]+)\r\n)?\r\n([^\r]*)/g),
  ].map(([, name, filename, type, value]) => ({ name, filename, type, value: name === 'file' ? undefined : value }));

describe('the voice upload', () => {
  const voice = () => useVoiceTranscription('sig-voice', `${server.url}/ostrelle/voice`, 1500);

  it('sends the four fields in order with the raw access value and returns the parsed reply', async () => {
    server.reply(json({ text: 'hello there' }));
    await expect(voice().sendForTranscription(Uint8Array.of(79, 103, 103, 83), 'de')).resolves.toEqual({
      text: 'hello there',
    });
    const [request] = server.received;
    expect(request?.path).toBe('/ostrelle/voice');
    expect(request?.headers.authorization).toBe('sig-voice');
    expect(fields(request!)).toEqual([
      { name: 'file', filename: 'audio.ogg', type: 'audio/ogg; codecs=opus', value: undefined },
      { name: 'model', filename: undefined, type: undefined, value: 'whisper-1' },
      { name: 'language', filename: undefined, type: undefined, value: 'de' },
      { name: 'response_format', filename: undefined, type: undefined, value: 'text' },
    ]);
  });

  it.each([
    {
      name: 'a status outside 2xx',
      reply: { status: 500, contentType: 'text/plain', pieces: ['no'] },
      message: 'HTTP error! status: 500',
    },
    { name: 'headers that never come', reply: { stall: true, pieces: [] }, message: 'Request timeout' },
    {
      name: 'a body that is not JSON',
      reply: { contentType: 'application/json', pieces: ['<html>'] },
      message: /JSON/,
    },
  ])('fails on $name', async ({ reply, message }) => {
    server.reply(reply);
    await expect(voice().sendForTranscription(Uint8Array.of(1))).rejects.toThrow(message);
  });

  it('sends a few uploads at once and times a later one from its own sending', async () => {
    // The first ones get no answer until they time out; the one after them is answered at once.
    for (let index = 0; index < VOICE_UPLOADS_AT_ONCE; index += 1) server.reply({ stall: true, pieces: [] });
    let ended = 0;
    let endedWhenLastSent = -1;
    server.reply(() => {
      endedWhenLastSent = ended;
      return json({ text: 'the last one' });
    });
    const upload = voice();
    const calledAt = Date.now();
    const first = Array.from({ length: VOICE_UPLOADS_AT_ONCE }, () =>
      upload.sendForTranscription(Uint8Array.of(1)).catch((error: Error) => {
        ended += 1;
        return error.message;
      }),
    );
    const last = upload.sendForTranscription(Uint8Array.of(2));
    await expect(Promise.all(first)).resolves.toEqual(Array(VOICE_UPLOADS_AT_ONCE).fill('Request timeout'));
    await expect(last).resolves.toEqual({ text: 'the last one' });
    expect(endedWhenLastSent).toBeGreaterThan(0);
    // It waited longer than the time limit in all, and was not timed out for it.
    expect(Date.now() - calledAt).toBeGreaterThanOrEqual(1500);
    expect(server.received).toHaveLength(VOICE_UPLOADS_AT_ONCE + 1);
  });

  it('does not time the body once the headers are in', async () => {
    server.reply({ ...json({ text: 'slow body' }), bodyAfterMs: 2500 });
    await expect(voice().sendForTranscription(Uint8Array.of(1))).resolves.toEqual({ text: 'slow body' });
  });
});

describe('the chunk flow', () => {
  beforeEach(() => configureTranscription('sig-voice', `${server.url}/ostrelle/voice`));

  it('orders the transcript by capture time, so a slow upload keeps its place', async () => {
    server.reply((request) =>
      request.body.includes('EARLY')
        ? { ...json({ text: 'first words' }), bodyAfterMs: 400 }
        : json({ text: 'second words' }),
    );
    server.reply((request) =>
      request.body.includes('EARLY')
        ? { ...json({ text: 'first words' }), bodyAfterMs: 400 }
        : json({ text: 'second words' }),
    );
    const state = useRecorderState();
    void handleAudioChunk(chunk('EARLY', 'mic', 1_000));
    void handleAudioChunk(chunk('LATE', 'system_audio', 6_000));
    await settledChunkFlows();
    expect(state.transcriptItems.value.map((item) => item.text)).toEqual(['second words', 'first words']);
    expect(mergeTranscript(state.transcriptItems.value).map((item) => item.text)).toEqual([
      'first words',
      'second words',
    ]);
    expect(state.transcriptItems.value.map((item) => item.timestamp).sort()).toEqual([1_000, 6_000]);
  });

  it('cleans the text, uploads in the chosen language and logs a chunk by source and size only', async () => {
    const logs = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    useRecorderState().selectedLanguage.value = 'de';
    server.reply(json({ text: '$$$Guten $ Morgen$$' }));
    await handleAudioChunk(chunk('X'.repeat(40), 'mic', 5));
    expect(useRecorderState().transcriptItems.value).toEqual([{ text: 'Guten Morgen', source: 'mic', timestamp: 5 }]);
    expect(fields(server.received[0]!).find((field) => field.name === 'language')?.value).toBe('de');
    const lines = logs.mock.calls.filter(([first]) => first === 'Transcription result:');
    expect(lines).toEqual([['Transcription result:', 'mic chunk of 44 bytes at 5']]);
    expect(useRecorderState().audioLevels.value).toHaveLength(50);
  });

  it.each([
    {
      name: 'a refused upload',
      reply: { status: 401, contentType: 'application/json', pieces: ['{"error":"Invalid signature"}'] },
    },
    { name: 'a reply without text', reply: json({ transcript: 'x' }) },
  ])('$name adds nothing and logs the lost chunk', async ({ reply }) => {
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    server.reply(reply);
    await handleAudioChunk(chunk('Y', 'system_audio', 77));
    expect(useRecorderState().transcriptItems.value).toEqual([]);
    expect(warnings.mock.calls[0]?.[0]).toBe('Transcription failed for the system_audio chunk at 77:');
  });
});

describe('a chunk revised by the next one of its stream', () => {
  beforeEach(() => configureTranscription('sig-voice', `${server.url}/ostrelle/voice`));
  afterEach(async () => {
    useRecorderState().transcriptItems.value = [];
    await resetRecordingSession();
  });
  const markerOf = (request: Received) => /MARK-(\w+)/.exec(request.body)?.[1];
  const field = (request: Received, name: string) => fields(request).find((one) => one.name === name)?.value;
  // Replies by marker: `revisesBefore` words of the chunk sent `back` chunks before this one (one: the
  // one just before, as the server names it).
  type Script = Record<
    string,
    { text: string; tentative?: number; revisesBefore?: number; back?: number; delayMs?: number }
  >;
  const answer = (script: Script) => (request: Received) => {
    const { text, tentative, revisesBefore, back, delayMs } = script[markerOf(request)!]!;
    const previous = String(Number(field(request, 'chunk')) - (back ?? 1));
    const reply = {
      text,
      ...(tentative === undefined ? {} : { tentative }),
      ...(revisesBefore === undefined ? {} : { revises: { chunk: previous, words: revisesBefore } }),
    };
    return { ...json(reply), bodyAfterMs: delayMs ?? 0 };
  };
  const texts = () => useRecorderState().transcriptItems.value.map((item) => item.text);

  it('names its stream and itself, and takes the words the next chunk says again off the item before', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const state = useRecorderState();
    state.recordingId.value = 'rec7';
    for (let index = 0; index < 2; index += 1) {
      server.reply(
        answer({
          A: { text: 'we will sh', tentative: 1 },
          B: { text: 'ship the release', revisesBefore: 1 },
        }),
      );
    }
    await handleAudioChunk(chunk('MARK-A', 'mic', 1_000));
    await handleAudioChunk(chunk('MARK-B', 'mic', 2_000));
    const [first, second] = server.received;
    expect([field(first!, 'stream'), field(second!, 'stream')]).toEqual(['rec7:mic', 'rec7:mic']);
    expect(Number(field(second!, 'chunk'))).toBe(Number(field(first!, 'chunk')) + 1);
    expect(texts()).toEqual(['we will', 'ship the release']);
    expect(mergeTranscript(state.transcriptItems.value).map((item) => item.text)).toEqual(['we will ship the release']);
  });

  it.each<{ name: string; script: Script; order: string[]; shown: string[] }>([
    {
      name: 'a revision naming another chunk',
      // B names the system audio's chunk, which has no tentative words; C names A.
      script: {
        A: { text: 'we will sh', tentative: 1 },
        S: { text: 'budget first' },
        B: { text: 'ship it', revisesBefore: 1 },
        C: { text: 'sh now', revisesBefore: 1, back: 3 },
      },
      order: ['A', 'S', 'B', 'C'],
      shown: ['we will', 'budget first', 'ship it', 'sh now'],
    },
    {
      name: 'a revision of more words than were tentative',
      script: {
        A: { text: 'we will sh', tentative: 1 },
        B: { text: 'ship it', revisesBefore: 2 },
        C: { text: 'ship', revisesBefore: 1, back: 2 },
      },
      order: ['A', 'B', 'C'],
      shown: ['we will', 'ship it', 'ship'],
    },
    {
      name: 'a revision of a chunk that marked none',
      script: { A: { text: 'we will' }, B: { text: 'ship it', revisesBefore: 0 } },
      order: ['A', 'B'],
      shown: ['we will', 'ship it'],
    },
    {
      name: 'a revision that leaves the item empty',
      script: { A: { text: 'sh', tentative: 1 }, B: { text: 'ship it', revisesBefore: 1 } },
      order: ['A', 'B'],
      shown: ['ship it'],
    },
    {
      name: 'a second revision of the same words',
      script: {
        A: { text: 'we will sh', tentative: 1 },
        B: { text: 'ship', revisesBefore: 1 },
        C: { text: 'it', revisesBefore: 1, back: 2 },
      },
      order: ['A', 'B', 'C'],
      shown: ['we will', 'ship', 'it'],
    },
  ])('$name', async ({ script, order, shown }) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    for (const _ of order) server.reply(answer(script));
    for (const [index, marker] of order.entries()) {
      await handleAudioChunk(chunk(`MARK-${marker}`, marker === 'S' ? 'system_audio' : 'mic', 1_000 * (index + 1)));
    }
    expect(texts()).toEqual(shown);
  });

  it('the conversation, which reads the list raw, follows a revision that leaves it as long as before', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const state = useRecorderState();
    // Read as the transcript panel reads it: the list itself untracked, the ref followed.
    const shown = computed(() =>
      transcriptRows(toRaw(state.transcriptItems.value), []).map((row) =>
        row.kind === 'text' ? row.parts.join('') : '',
      ),
    );
    for (let index = 0; index < 2; index += 1)
      server.reply(answer({ A: { text: 'sh', tentative: 1 }, B: { text: 'ship it', revisesBefore: 1 } }));
    await handleAudioChunk(chunk('MARK-A', 'mic', 1_000));
    expect(shown.value).toEqual(['sh']);
    await handleAudioChunk(chunk('MARK-B', 'mic', 2_000));
    expect(shown.value).toEqual(['ship it']);
  });

  it('a revision that comes before the text it revises is applied when that text comes', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    // The first reply's body comes late: the second one is in the transcript first.
    for (let index = 0; index < 2; index += 1) {
      server.reply(
        answer({
          A: { text: 'we will sh', tentative: 1, delayMs: 400 },
          B: { text: 'ship the release', revisesBefore: 1 },
        }),
      );
    }
    const flows = [handleAudioChunk(chunk('MARK-A', 'mic', 1_000)), handleAudioChunk(chunk('MARK-B', 'mic', 2_000))];
    await vi.waitFor(() => expect(texts()).toEqual(['ship the release']));
    await Promise.all(flows);
    expect(texts()).toEqual(['ship the release', 'we will']);
    expect(mergeTranscript(useRecorderState().transcriptItems.value).map((item) => item.text)).toEqual([
      'we will ship the release',
    ]);
  });
});

describe('a transcriber that cannot take a chunk yet', () => {
  beforeEach(() => configureTranscription('sig-voice', `${server.url}/ostrelle/voice`));
  afterEach(async () => {
    useRecorderState().isRecording.value = false;
    useRecorderState().transcriptItems.value = [];
    await resetRecordingSession();
  });
  const busy = (seconds: string) => ({ status: 503, ...json({ error: 'busy' }), headers: { 'Retry-After': seconds } });
  const markerOf = (request: Received) => /MARK-(\w+)/.exec(request.body)?.[1];

  it.each([
    ['whole seconds', '3', 3000],
    ['none', null, null],
    ['blank', ' ', null],
    ['not a time', 'soon', null],
    ['a date ten seconds ahead', new Date(1_000_000 + 10_000).toUTCString(), 10_000],
    ['a date gone by', new Date(1_000_000 - 10_000).toUTCString(), 0],
    ['more than a minute', '86400', 60_000],
  ])('reads the pause a "Retry-After" of %s asks for', (_name, header, pause) => {
    expect(retryAfterMs(header, 1_000_000)).toBe(pause);
  });

  it('a busy answer and a time limit that runs out may be tried again; other failures may not', async () => {
    server.reply(busy('2'));
    server.reply({ stall: true, pieces: [] });
    server.reply({ status: 500, contentType: 'text/plain', pieces: ['no'] });
    const upload = useVoiceTranscription('sig-voice', `${server.url}/ostrelle/voice`, 800);
    const outcomes = [];
    for (let index = 0; index < 3; index += 1) {
      outcomes.push(await upload.sendForTranscription(Uint8Array.of(1)).catch((error: Error) => error));
    }
    expect(outcomes.map((error) => [(error as Error).message, error instanceof RetryableVoiceError])).toEqual([
      ['HTTP error! status: 503', true],
      ['Request timeout', true],
      ['HTTP error! status: 500', false],
    ]);
    expect((outcomes[0] as RetryableVoiceError).retryAfterMs).toBe(2000);
  });

  it('keeps refused chunks while recording and sends them again in order, marking them as waiting', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const state = useRecorderState();
    state.isRecording.value = true;
    let refused = 0;
    for (let index = 0; index < 2; index += 1) {
      server.reply(() => {
        refused += 1;
        return busy('1');
      });
    }
    const texts: Record<string, string> = { A: 'first words', B: 'second words' };
    for (let index = 0; index < 2; index += 1) server.reply((request) => json({ text: texts[markerOf(request)!] }));
    // The shown lists change in place: no copy of the whole backlog or transcript for each chunk.
    const shownBacklog = state.chunkBacklog.value;
    const shownItems = state.transcriptItems.value;
    const flows = [handleAudioChunk(chunk('MARK-A', 'mic', 1_000)), handleAudioChunk(chunk('MARK-B', 'mic', 2_000))];
    await vi.waitFor(() => expect(refused).toBe(2));
    // Both wait with their audio: nothing is lost, and the transcript can say so.
    expect(state.chunkBacklog.value.map(({ timestamp, state }) => [timestamp, state])).toEqual([
      [1_000, 'waiting'],
      [2_000, 'waiting'],
    ]);
    expect(state.transcriptItems.value).toEqual([]);
    await Promise.all(flows);
    // Each went once more.
    const sent = server.received.map(markerOf);
    expect([sent.slice(0, 2).sort(), sent.slice(2).sort()]).toEqual([
      ['A', 'B'],
      ['A', 'B'],
    ]);
    expect(mergeTranscript(state.transcriptItems.value).map((item) => item.text)).toEqual(['first words second words']);
    expect(state.chunkBacklog.value).toEqual([]);
    expect(state.chunkBacklog.value).toBe(shownBacklog);
    expect(state.transcriptItems.value).toBe(shownItems);
    expect(warnings).not.toHaveBeenCalled();
  });

  it('once the recording has stopped, fails a chunk whose tries are spent, and sends it again on request', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const state = useRecorderState();
    for (let index = 0; index <= BUSY_RETRIES_AFTER_STOP; index += 1) server.reply(busy('0'));
    await handleAudioChunk(chunk('MARK-C', 'system_audio', 3_000));
    expect(server.received).toHaveLength(BUSY_RETRIES_AFTER_STOP + 1);
    expect(state.transcriptItems.value).toEqual([]);
    const [lost] = state.chunkBacklog.value;
    expect(lost).toMatchObject({ state: 'failed', failure: 'HTTP error! status: 503', timestamp: 3_000 });
    expect(warnings.mock.calls).toEqual([
      ['Transcription failed for the system_audio chunk at 3000:', 'HTTP error! status: 503'],
    ]);
    // The audio was kept: the same file goes again.
    server.reply((request) => json({ text: markerOf(request) === 'C' ? 'kept words' : 'other file' }));
    await retryFailedChunk(lost!.id);
    expect(state.transcriptItems.value).toEqual([{ text: 'kept words', source: 'system_audio', timestamp: 3_000 }]);
    expect(state.chunkBacklog.value).toEqual([]);
    await settledChunkFlows();
  });
});
