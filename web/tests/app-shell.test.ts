import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getAppConfig, getAppPrompts } from '../core/config/app-config';
import { useCurrentUser } from '../core/gateway/auth-state';
import { reportError, setCrashCapture } from '../core/report-error';
import { useStaleRefresh, wholeMinutesSince } from '../app/stale-refresh';
import { useDailyAppState, useLastAppRefreshTime } from '../core/store/initialize';
import { publishConfig } from './config-fixture';

beforeEach(() => publishConfig({ ai: { target: 'https://ai.example/anonymous-ai/complete', signature: 'sig-local' } }));

describe('remote application configuration', () => {
  it('reads the reply first, then the built-in default, else null', () => {
    expect(getAppConfig('ai.target')).toBe('https://ai.example/anonymous-ai/complete');
    expect(getAppConfig('ai.signature')).toBe('sig-local');
    expect(getAppConfig('ai.unknown')).toBeNull();
    useDailyAppState().value.actual = { ai: { target: 'http://127.0.0.1:9/ai', nested: { flag: false } } };
    expect(getAppConfig('ai.target')).toBe('http://127.0.0.1:9/ai');
    expect(getAppConfig('ai.signature')).toBe('sig-local');
    expect(getAppConfig('ai.nested.flag')).toBe(false);
    expect(getAppConfig('ai.target.deeper')).toBeNull();
  });

  it('gives the named prompt, else the default sentence', () => {
    useDailyAppState().value.actual = { prompts: { 'base.summarize-entry-system': 'Summarise.' } };
    expect(getAppPrompts('base.summarize-entry-system')).toBe('Summarise.');
    expect(getAppPrompts('missing')).toBe('You are helpful assistant in ostrelle.app app.');
  });
});

describe('error reporter', () => {
  afterEach(() => setCrashCapture(null));

  it('ignores exactly the two known messages and reports everything else', () => {
    const captured: unknown[] = [];
    setCrashCapture((error) => captured.push(error));
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined);
    reportError(new Error('Initialization Failed. No Parent window found.'));
    reportError(new Error('"Keyboard" plugin is not implemented on web'));
    reportError(new Error('Keyboard plugin is not implemented on web'));
    reportError(new Error('Initialization Failed. No Parent window found'));
    expect(captured.map((error) => (error as Error).message)).toEqual([
      'Keyboard plugin is not implemented on web',
      'Initialization Failed. No Parent window found',
    ]);
    expect(console).toHaveBeenCalledTimes(2);
    console.mockRestore();
  });
});

describe('stale data on return', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['5 min 59 s', 5 * 60_000 + 59_000, 0],
    ['6 min', 6 * 60_000, 1],
  ])('after %s re-initialises %i time(s)', (_label, elapsed, calls) => {
    vi.useFakeTimers();
    vi.setSystemTime(1_800_000_000_000);
    useLastAppRefreshTime().value = Date.now() - elapsed;
    useCurrentUser().value = { uid: 'u1', email: null, displayName: null };
    const initialize = vi.fn(() => Promise.resolve(undefined));
    const refresh = useStaleRefresh(initialize);
    refresh.onAppStateChange(false);
    expect(initialize).not.toHaveBeenCalled();
    refresh.onAppStateChange(true);
    expect(initialize).toHaveBeenCalledTimes(calls);
    if (calls) expect(initialize).toHaveBeenCalledWith(null, true);
  });

  it.each([
    ['fresh data brings only the members up to date', 60_000, 0, 1],
    ['stale data is reloaded whole', 6 * 60_000, 1, 0],
  ])('a focus of the window: %s', (_label, elapsed, loads, refreshes) => {
    vi.useFakeTimers();
    vi.setSystemTime(1_800_000_000_000);
    useLastAppRefreshTime().value = Date.now() - elapsed;
    useCurrentUser().value = { uid: 'u1', email: null, displayName: null };
    const initialize = vi.fn(() => Promise.resolve(undefined));
    const refreshMembers = vi.fn(() => Promise.resolve());
    useStaleRefresh(initialize, refreshMembers).onWindowFocus();
    expect(initialize).toHaveBeenCalledTimes(loads);
    expect(refreshMembers).toHaveBeenCalledTimes(refreshes);
  });

  it.each([
    ['loaded without a team reloads whole', true, false, 1],
    ['not loaded yet leaves the first load alone', false, false, 0],
    ['loaded with a team refreshes lightly', true, true, 0],
  ])('a focus of the window on fresh data %s', (_label, initialized, withTeam, loads) => {
    useLastAppRefreshTime().value = Date.now();
    useCurrentUser().value = { uid: 'u1', email: null, displayName: null };
    useDailyAppState().value = {
      initialized,
      actual: withTeam ? { activeOrganization: { id: 'org-a' } as never } : {},
      lastRefreshAt: null,
    };
    const initialize = vi.fn(() => Promise.resolve(undefined));
    const refreshLive = vi.fn(() => Promise.resolve());
    useStaleRefresh(initialize, refreshLive).onWindowFocus();
    expect(initialize).toHaveBeenCalledTimes(loads);
    if (loads) expect(initialize).toHaveBeenCalledWith(null, true);
    expect(refreshLive).toHaveBeenCalledTimes(1 - loads);
  });

  it('a focus of the window while signed out sends nothing', () => {
    useCurrentUser().value = null;
    const initialize = vi.fn(() => Promise.resolve(undefined));
    const refreshMembers = vi.fn(() => Promise.resolve());
    useStaleRefresh(initialize, refreshMembers).onWindowFocus();
    expect(initialize).not.toHaveBeenCalled();
    expect(refreshMembers).not.toHaveBeenCalled();
  });

  it('counts whole minutes only and does nothing while signed out', () => {
    expect(wholeMinutesSince(0, 6 * 60_000 - 1)).toBe(5);
    useLastAppRefreshTime().value = 0;
    const initialize = vi.fn(() => Promise.resolve(undefined));
    useStaleRefresh(initialize).onAppStateChange(true);
    expect(initialize).not.toHaveBeenCalled();
  });
});
