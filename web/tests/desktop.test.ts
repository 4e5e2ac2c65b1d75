import { mount } from '@vue/test-utils';
import { installBridge } from './shell-bridge';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import CustomTitleBar from '../app/components/CustomTitleBar.vue';
import { Channel, invoke, listen, NOT_IN_SHELL } from '../core/desktop/bridge';
import { isDesktopShell } from '../core/desktop/detect';
import { useSplashAnimation } from '../core/desktop/splash-animation';
import { ref } from 'vue';

afterEach(() => {
  delete window.__OSTRELLE_BRIDGE__;
  delete window.__OSTRELLE_DESKTOP__;
});

describe('desktop detection and page API', () => {
  it('knows the shell by its marker or its bridge, asking afresh each time', () => {
    expect(isDesktopShell()).toBe(false);
    window.__OSTRELLE_DESKTOP__ = true;
    expect(isDesktopShell()).toBe(true);
    delete window.__OSTRELLE_DESKTOP__;
    installBridge();
    expect(isDesktopShell()).toBe(true);
  });

  it('rejects outside the shell without throwing', async () => {
    let pending: Promise<unknown> | undefined;
    expect(() => (pending = invoke('list_audio_devices'))).not.toThrow();
    await expect(pending).rejects.toThrow(NOT_IN_SHELL);
    await expect(listen('audio_chunk', () => undefined)).rejects.toThrow(NOT_IN_SHELL);
  });

  it("passes the shell's failure value through unchanged", async () => {
    installBridge(() => {
      throw 'Failed to stop recording: not recording';
    });
    await expect(invoke('stop_recording')).rejects.toBe('Failed to stop recording: not recording');
  });

  it('listens through a callback id and unlistens with the event id', async () => {
    const { calls, callbacks } = installBridge((cmd) => (cmd === 'plugin:event|listen' ? 42 : null));
    const seen: unknown[] = [];
    const stop = await listen<number[]>('audio_chunk', (event) => seen.push(event.payload));
    const [cmd, args] = calls[0] ?? [];
    expect(cmd).toBe('plugin:event|listen');
    expect(args).toMatchObject({ event: 'audio_chunk' });
    callbacks.get(args?.handler as number)?.({ event: 'audio_chunk', id: 42, payload: [1, 2] });
    expect(seen).toEqual([[1, 2]]);
    await stop();
    expect(calls[1]).toEqual(['plugin:event|unlisten', { event: 'audio_chunk', eventId: 42 }]);
    expect(callbacks.size).toBe(0);
  });

  it('sends a channel as an object holding its callback id', () => {
    const { callbacks } = installBridge();
    const received: unknown[] = [];
    const channel = new Channel<string>((message) => received.push(message));
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: { __channel__: channel.id } });
    callbacks.get(channel.id)?.('Started');
    expect(received).toEqual(['Started']);
  });
});

describe('title bar', () => {
  it('is absent in a browser', () => {
    expect(mount(CustomTitleBar).html()).toBe('<!--v-if-->');
  });

  it('sends each window command with the window label; only bare areas carry the drag attribute', async () => {
    const { calls } = installBridge();
    const bar = mount(CustomTitleBar);
    for (const action of ['close', 'minimize', 'toggle_maximize']) {
      await bar.get(`[data-window-action="${action}"]`).trigger('click');
    }
    await nextTick();
    expect(calls).toEqual([
      ['plugin:window|close', { label: 'main' }],
      ['plugin:window|minimize', { label: 'main' }],
      ['plugin:window|toggle_maximize', { label: 'main' }],
    ]);
    const dragging = bar.findAll('[data-ostrelle-drag-region]').map((node) => node.classes()[0]);
    expect(dragging).toEqual(['title-bar', 'title-bar-buttons', 'title-bar-title']);
    expect(bar.get('.title-bar-name').text()).toBe('Ostrelle');
    expect(bar.find('button[data-ostrelle-drag-region]').exists()).toBe(false);
  });

  it('ignores a refused command', async () => {
    installBridge(() => {
      throw 'not allowed';
    });
    const bar = mount(CustomTitleBar);
    await expect(bar.get('[data-window-action="close"]').trigger('click')).resolves.toBeUndefined();
  });
});

describe('splash animation', () => {
  afterEach(() => vi.useRealTimers());

  it('runs one animation at a time and shows the dismiss row 2 s after it ends', async () => {
    vi.useFakeTimers();
    const finishers: Array<() => void> = [];
    const element = () => {
      const node = document.createElement('div');
      node.animate = (() => ({
        finished: new Promise<void>((resolve) => finishers.push(resolve)),
      })) as unknown as typeof node.animate;
      return node;
    };
    const splash = useSplashAnimation({ container: ref(element()), logo: ref(element()), text: ref(element()) });
    const first = splash.play();
    const second = splash.play();
    await second;
    expect(finishers).toHaveLength(1);
    finishers.shift()?.();
    await vi.waitFor(() => expect(finishers).toHaveLength(2));
    finishers.splice(0).forEach((finish) => finish());
    await first;
    expect(splash.animating.value).toBe(false);
    vi.advanceTimersByTime(1999);
    expect(splash.showDismiss.value).toBe(false);
    vi.advanceTimersByTime(1);
    expect(splash.showDismiss.value).toBe(true);
  });
});
