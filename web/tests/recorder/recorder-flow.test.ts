// The recorder panel against a real HTTP server for its generations, with the shell's bridge standing
// in for the desktop program (the desktop suite drives the real one, uploads included).
import { flushPromises, mount } from '@vue/test-utils';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter, type Router } from 'vue-router';
import MeetingRecorder from '../../recorder/components/MeetingRecorder.vue';
import { resetRecordingSession } from '../../recorder/recording-session';
import { useRecorderState } from '../../recorder/state';
import type { AudioChunk } from '../../core/desktop/audio-chunks';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDailyAppState } from '../../core/store/initialize';
import { useSharedState } from '../../core/store/shared';
import { publishConfig } from '../config-fixture';
import { installBridge } from '../shell-bridge';
import { startScriptedAiServer, type ScriptedAiServer } from '../ai/scripted-ai-server';

let server: ScriptedAiServer;
beforeAll(async () => {
  server = await startScriptedAiServer();
});
afterAll(() => server.close());

const DEVICES = [
  { name: 'Test Microphone', id: 'Test Microphone', is_input: true },
  { name: 'System Audio', id: 'system:default', is_input: false },
];

let bridge: ReturnType<typeof installBridge>;
let nativeFailures: Record<string, string> = {};

beforeEach(() => {
  server.reset();
  nativeFailures = {};
  const config = publishConfig();
  config.ai = { target: server.url, signature: 'sig-voice' };
  useDailyAppState().value.actual = {
    ...useDailyAppState().value.actual,
    ai: { target: server.url, signature: 'sig-test' },
    activeOrganization: { id: 'org-1' },
  } as never;
  useCurrentUser().value = { uid: 'user-1', email: null, displayName: 'Me' };
  bridge = installBridge((cmd) => {
    if (nativeFailures[cmd]) throw nativeFailures[cmd];
    if (cmd === 'plugin:event|listen') return 7;
    if (cmd === 'list_audio_devices') return DEVICES;
    return null;
  });
});

afterEach(async () => {
  await resetRecordingSession();
  delete window.__OSTRELLE_BRIDGE__;
  vi.restoreAllMocks();
});

const chunk = (marker: string, source: AudioChunk['source'], timestamp: number): AudioChunk => ({
  chunk: [79, 103, 103, 83, ...Array.from(marker, (char) => char.charCodeAt(0))],
  timestamp,
  source,
});
function mountRecorder(router: Router, onDone: (completion: string) => void = () => {}) {
  const Host = defineComponent(
    () => () =>
      h(MeetingRecorder, {
        entryPlainText: 'note text',
        'onTranscription:done': ({ completion }: { completion: string }) => onDone(completion),
      }),
  );
  return mount(Host, { global: { plugins: [router] }, attachTo: document.body });
}

async function routerAt(path: string): Promise<Router> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/note', component: { render: () => null } },
      { path: '/other', component: { render: () => null } },
    ],
  });
  await router.push(path);
  await router.isReady();
  return router;
}

describe('the panel', () => {
  it('keeps handling chunks after the panel is unmounted, as on a tab switch, with one listener per page', async () => {
    const logs = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const router = await routerAt('/note');
    const wrapper = mountRecorder(router);
    await vi.waitFor(() => expect(bridge.calls.some(([cmd]) => cmd === 'plugin:event|listen')).toBe(true));
    const handler = bridge.calls.find(([cmd]) => cmd === 'plugin:event|listen')![1].handler as number;
    wrapper.unmount();
    mountRecorder(router).unmount();
    expect(bridge.calls.filter(([cmd]) => cmd === 'plugin:event|listen')).toHaveLength(1);
    expect(bridge.calls.some(([cmd]) => cmd === 'plugin:event|unlisten')).toBe(false);
    bridge.callbacks.get(handler)!({ event: 'audio_chunk', id: 7, payload: chunk('Z'.repeat(96), 'mic', 9) });
    // The upload itself is the node-side test's (voice-upload.test.ts): jsdom cannot send a form.
    await vi.waitFor(() =>
      expect(logs.mock.calls).toContainEqual(['Transcription result:', 'mic chunk of 100 bytes at 9']),
    );
    expect(useRecorderState().audioLevels.value.some((level) => level > 0.5)).toBe(true);
  });

  it('shows where text is still coming, with the count of chunks waiting, and a failed chunk with "Try again"', async () => {
    const wrapper = mountRecorder(await routerAt('/note'));
    const state = useRecorderState();
    state.transcriptItems.value = [
      { text: 'Hello team', source: 'mic', timestamp: 1 },
      { text: 'Budget first', source: 'system_audio', timestamp: 5 },
    ];
    state.chunkBacklog.value = [
      { id: 1, source: 'mic', timestamp: 2, state: 'waiting', failure: '' },
      { id: 2, source: 'mic', timestamp: 3, state: 'waiting', failure: '' },
      { id: 3, source: 'system_audio', timestamp: 4, state: 'failed', failure: 'Request timeout' },
    ];
    await flushPromises();
    const rows = wrapper.findAll('[data-testid="transcript"] > *');
    expect(rows.map((row) => [row.attributes('data-testid'), row.attributes('data-source')])).toEqual([
      ['transcript-bubble', 'mic'],
      ['transcript-pending', 'mic'],
      ['transcript-failed', 'system_audio'],
      ['transcript-bubble', 'system_audio'],
    ]);
    expect(rows[1]!.text()).toBe('Transcribing… 2 chunks waiting');
    expect(rows[2]!.get('[data-testid="transcript-failure"]').text()).toBe('Transcription failed: Request timeout');
    expect(rows[2]!.get('[data-testid="transcript-retry"]').text()).toBe('Try again');
    // The mic side sits at the right, the system side at the left, as the bubbles do.
    expect(rows[1]!.classes()).toContain('self-end');
    expect(rows[2]!.classes()).toContain('self-start');
    // A text added in place to the same list shows too.
    state.transcriptItems.value.push({ text: 'and travel', source: 'system_audio', timestamp: 6 });
    await flushPromises();
    expect(wrapper.findAll('[data-testid="transcript-bubble"]').map((bubble) => bubble.text())).toEqual([
      'Hello team',
      'Budget first and travel',
    ]);
    state.transcriptItems.value = [];
    state.chunkBacklog.value = [{ id: 1, source: 'mic', timestamp: 2, state: 'waiting', failure: '' }];
    await flushPromises();
    expect(wrapper.find('[data-testid="recorder-welcome"]').exists()).toBe(false);
    expect(wrapper.get('[data-testid="transcript-pending"]').text()).toBe('Transcribing… 1 chunk waiting');
    state.chunkBacklog.value = [];
    wrapper.unmount();
  });

  it('starts by itself on action "voice" and drops the action from the address', async () => {
    const router = await routerAt('/note?action=voice&type=note');
    const wrapper = mountRecorder(router);
    await vi.waitFor(() => expect(bridge.calls).toContainEqual(['start_recording', { deviceId: 'Test Microphone' }]), {
      timeout: 4000,
    });
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/note?type=note'));
    expect(useRecorderState().isRecording.value).toBe(true);
    expect(wrapper.get('[data-testid="recorder-main-button"]').text()).toBe('Stop');
    // The settings collapse at the start; opened again, both selects are fixed for the recording.
    await wrapper.get('[data-testid="recording-settings-toggle"]').trigger('click');
    expect(wrapper.get('[data-testid="input-device"]').attributes('disabled')).toBeDefined();
    expect(wrapper.get('[data-testid="transcription-language"]').attributes('disabled')).toBeDefined();
    wrapper.unmount();
  });

  it('asks before leaving while recording: Cancel stays, Stop Recording stops and goes', async () => {
    const router = await routerAt('/note');
    const wrapper = mountRecorder(router);
    useRecorderState().isRecording.value = true;
    await router.push('/other');
    expect(router.currentRoute.value.path).toBe('/note');
    await vi.waitFor(() => expect(document.querySelector('[data-testid="meeting-leave-dialog"]')).not.toBeNull());
    (document.querySelector('[data-testid="meeting-leave-cancel"]') as HTMLElement).click();
    await flushPromises();
    expect(useRecorderState().showLeaveDialog.value).toBe(false);
    expect(router.currentRoute.value.path).toBe('/note');
    expect(bridge.calls.some(([cmd]) => cmd === 'stop_recording')).toBe(false);
    await router.push('/other');
    await vi.waitFor(() => expect(document.querySelector('[data-testid="meeting-leave-confirm"]')).not.toBeNull());
    (document.querySelector('[data-testid="meeting-leave-confirm"]') as HTMLElement).click();
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/other'));
    expect(bridge.calls.some(([cmd]) => cmd === 'stop_recording')).toBe(true);
    expect(useRecorderState().isRecording.value).toBe(false);
    wrapper.unmount();
  });

  it('shows the start and stop failures; a failed stop still offers "Stop"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const wrapper = mountRecorder(await routerAt('/note'));
    await vi.waitFor(() => expect(useRecorderState().selectedMic.value).toBe('Test Microphone'));
    nativeFailures.start_recording = 'Failed to start microphone recording: Failed to find input device';
    await wrapper.get('[data-testid="recorder-main-button"]').trigger('click');
    await vi.waitFor(() =>
      expect(wrapper.get('[data-testid="recorder-error"] p').text()).toBe(
        'Please grant microphone permission and try again',
      ),
    );
    delete nativeFailures.start_recording;
    await wrapper.get('[data-testid="recorder-main-button"]').trigger('click');
    await vi.waitFor(() => expect(wrapper.get('[data-testid="recorder-main-button"]').text()).toBe('Stop'));
    nativeFailures.stop_recording = 'Failed to stop recording: the device vanished';
    await wrapper.get('[data-testid="recorder-main-button"]').trigger('click');
    await vi.waitFor(() =>
      expect(wrapper.get('[data-testid="recorder-error"] p').text()).toBe(
        'Failed to stop recording: Failed to stop recording: the device vanished',
      ),
    );
    expect(wrapper.get('[data-testid="recorder-main-button"]').text()).toBe('Stop');
    wrapper.unmount();
  });

  it.each([
    ["the panel's error alone", 'No microphone selected', null, ['No microphone selected']],
    ["the archive's error alone", '', 'Failed to archive session', ['Failed to archive session']],
    [
      "both, the panel's first",
      'No microphone selected',
      'Failed to archive session',
      ['No microphone selected', 'Failed to archive session'],
    ],
  ])('the error box shows %s', async (_name, error, archiveError, lines) => {
    const wrapper = mountRecorder(await routerAt('/note'));
    // Loading the devices clears the panel's error; set both once it has.
    await vi.waitFor(() => expect(useRecorderState().selectedMic.value).toBe('Test Microphone'));
    useRecorderState().error.value = error;
    useSharedState<string | null>('archiveError', () => null).value = archiveError;
    await flushPromises();
    expect(wrapper.findAll('[data-testid="recorder-error"] p').map((line) => line.text())).toEqual(lines);
    useSharedState<string | null>('archiveError', () => null).value = null;
    wrapper.unmount();
  });

  it('creates one document at a time: the button is disabled until the stream has ended', async () => {
    const done: string[] = [];
    const wrapper = mountRecorder(await routerAt('/note'), (completion) => done.push(completion));
    useRecorderState().transcriptItems.value = [{ text: 'We ship on Friday', source: 'mic', timestamp: 1 }];
    server.reply({ contentType: 'text/plain', pieces: ['0:"## Summary\\n"\n0:"Ship Friday"\n'], bodyAfterMs: 400 });
    const button = () => wrapper.get('[data-testid="create-document"]');
    await vi.waitFor(() => expect(button().text()).toBe('Create Document'));
    await button().trigger('click');
    await vi.waitFor(() => expect(button().text()).toBe('Please wait...'));
    expect(button().attributes('disabled')).toBeDefined();
    // A chunk's text that lands meanwhile, into the same list as the session adds it, is no part of
    // this document and stays.
    const late = { text: 'And the demo on Monday', source: 'system_audio' as const, timestamp: 2 };
    useRecorderState().transcriptItems.value.push(late);
    await button().trigger('click');
    await vi.waitFor(() => expect(done).toEqual(['## Summary\nShip Friday']));
    const generations = server.received.filter((request) => request.path === '/ostrelle/generate-text');
    expect(generations).toHaveLength(1);
    expect(generations[0]?.headers.authorization).toBe('sig-test');
    expect(JSON.parse(generations[0]!.body)).toEqual({
      prompt: expect.stringContaining('transcriptions: We ship on Friday.\n\n'),
      options: { options: { retry: 0, signature: 'sig-test' } },
    });
    expect(useRecorderState().transcriptItems.value).toEqual([late]);
    useRecorderState().transcriptItems.value = [];
    wrapper.unmount();
  });
});
