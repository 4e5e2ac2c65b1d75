import { afterEach, describe, expect, it, vi } from 'vitest';
import { NOT_IN_SHELL } from '../core/desktop/bridge';
import { audioChunkOf, listenAudioChunks, type AudioChunk } from '../core/desktop/audio-chunks';
import { installBridge } from './shell-bridge';

afterEach(() => {
  delete window.__OSTRELLE_BRIDGE__;
  vi.restoreAllMocks();
});

const mic: AudioChunk = { chunk: [79, 103, 103, 83, 0, 255], timestamp: 1_765_000_000_000, source: 'mic' };

describe('audio chunks from the desktop program', () => {
  it('subscribes to "audio_chunk", delivers each chunk typed, and ends the subscription on request', async () => {
    const bridge = installBridge((cmd) => (cmd === 'plugin:event|listen' ? 9 : null));
    const got: AudioChunk[] = [];
    const unlisten = await listenAudioChunks((chunk) => got.push(chunk));
    const [cmd, args] = bridge.calls[0]!;
    expect(cmd).toBe('plugin:event|listen');
    expect(args).toMatchObject({ event: 'audio_chunk', target: { kind: 'Any' } });
    const deliver = bridge.callbacks.get(args.handler as number)!;
    deliver({ event: 'audio_chunk', id: 9, payload: mic });
    deliver({ event: 'audio_chunk', id: 9, payload: { ...mic, source: 'system_audio' } });
    expect(got).toEqual([mic, { ...mic, source: 'system_audio' }]);

    await unlisten();
    expect(bridge.calls.at(-1)).toEqual(['plugin:event|unlisten', { event: 'audio_chunk', eventId: 9 }]);
    expect(bridge.callbacks.has(args.handler as number)).toBe(false);
  });

  it.each([
    ['no payload', null],
    ['a text chunk', { ...mic, chunk: 'OggS' }],
    ['a value that is no byte', { ...mic, chunk: [1, 256] }],
    ['a fractional byte', { ...mic, chunk: [1.5] }],
    ['a text timestamp', { ...mic, timestamp: '1765000000000' }],
    ['an unknown source', { ...mic, source: 'microphone' }],
  ])('skips a payload with %s', async (_label, payload) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const bridge = installBridge((cmd) => (cmd === 'plugin:event|listen' ? 1 : null));
    const onChunk = vi.fn();
    await listenAudioChunks(onChunk);
    bridge.callbacks.get(bridge.calls[0]![1].handler as number)!({ event: 'audio_chunk', id: 1, payload });
    expect(audioChunkOf(payload)).toBeNull();
    expect(onChunk).not.toHaveBeenCalled();
    expect(errors).toHaveBeenCalledTimes(1);
  });

  it('rejects outside the desktop program', async () => {
    await expect(listenAudioChunks(() => undefined)).rejects.toThrow(NOT_IN_SHELL);
  });
});
