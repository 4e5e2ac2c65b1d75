// @vitest-environment node
// The voice upload and the chunk flow against a real HTTP server, with the runtime's own fetch,
// FormData and Blob (jsdom's cannot travel through Node's fetch; in the page they are the browser's).
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { configureTranscription, handleAudioChunk, settledChunkFlows } from '../../recorder/recording-session';
import { useRecorderState } from '../../recorder/state';
import { mergeTranscript } from '../../recorder/transcript';
import { useVoiceTranscription, VOICE_UPLOADS_AT_ONCE } from '../../recorder/voice-transcription';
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
