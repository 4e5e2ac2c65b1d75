import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  handleDeepLinks,
  resetDeepLinkSubscription,
  subscribeToDeepLinks,
  tokenOfLink,
  type DeepLinkSteps,
} from '../core/desktop/deep-link-sign-in';
import { checkForUpdate, installUpdate, useUpdateState, type PendingUpdate } from '../core/desktop/updater';
import { claimSignInToken, REMEMBERED_SIGN_IN_LINKS, USED_SIGN_IN_LINKS_KEY } from '../core/desktop/used-sign-in-links';
import { useGlobalLoading } from '../core/loading';
import { useSignIn } from '../app/auth/sign-in';
import { publishConfig } from './config-fixture';
import { installBridge } from './shell-bridge';
import { resetSharedStates } from '../core/store/shared';

afterEach(() => {
  delete window.__OSTRELLE_BRIDGE__;
  localStorage.clear();
  vi.restoreAllMocks();
});

function recordingSteps(failAt?: keyof DeepLinkSteps) {
  const calls: string[] = [];
  const step = (name: keyof DeepLinkSteps) => async (arg?: string) => {
    calls.push(arg === undefined ? name : `${name}:${arg}`);
    if (name === failAt) throw new Error(`${name} failed`);
  };
  const steps: DeepLinkSteps = {
    claimToken: (token) => claimSignInToken(token),
    signIn: step('signIn'),
    initialize: step('initialize'),
    activeOrganizationId: () => 'org-1',
    navigate: step('navigate'),
  };
  return { calls, steps };
}

describe('sign-in by link', () => {
  it.each([
    ['ostrelle://apply-custom-token/abc.def', 'abc.def'],
    ['ostrelle://apply-custom-token/', ''],
    ['ostrelle://apply-custom-token', ''],
    ['ostrelle://apply-custom-token/a/apply-custom-token/b', 'a/apply-custom-token/b'],
    ['ostrelle://open/thing', undefined],
  ])('%s gives token %s', (url, token) => expect(tokenOfLink(url)).toBe(token));

  it("acts on the first link only and lands on the organization's My Day", async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const { calls, steps } = recordingSteps();
    await handleDeepLinks(['ostrelle://apply-custom-token/first', 'ostrelle://apply-custom-token/second'], steps);
    expect(calls).toEqual(['signIn:first', 'initialize', 'navigate:/org-1/app/my-day']);
    expect(useGlobalLoading().isVisible.value).toBe(false);
  });

  it('ignores a link without the marker, and a failed sign-in takes the splash down without navigating', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const ignored = recordingSteps();
    await handleDeepLinks(['ostrelle://something-else'], ignored.steps);
    expect(ignored.calls).toEqual([]);
    const failing = recordingSteps('signIn');
    await handleDeepLinks(['ostrelle://apply-custom-token/'], failing.steps);
    expect(failing.calls).toEqual(['signIn:']);
    expect(errors).toHaveBeenCalledWith('Error during custom token authentication:', expect.any(Error));
    expect(useGlobalLoading().isVisible.value).toBe(false);
  });
});

describe('a sign-in link is used once', () => {
  it('signs in once per token, also when the link comes again after a reload', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const link = ['ostrelle://apply-custom-token/once'];
    const first = recordingSteps();
    await handleDeepLinks(link, first.steps);
    await handleDeepLinks(link, first.steps);
    // A reload keeps nothing but storage: a fresh page handed the same link does nothing.
    resetSharedStates();
    const afterReload = recordingSteps();
    await handleDeepLinks(link, afterReload.steps);
    // A failed attempt spends its token too, and another token still signs in.
    const failing = recordingSteps('signIn');
    await handleDeepLinks(['ostrelle://apply-custom-token/refused'], failing.steps);
    await handleDeepLinks(['ostrelle://apply-custom-token/refused'], failing.steps);
    await handleDeepLinks(['ostrelle://apply-custom-token/other'], afterReload.steps);
    expect(first.calls).toEqual(['signIn:once', 'initialize', 'navigate:/org-1/app/my-day']);
    expect(failing.calls).toEqual(['signIn:refused']);
    expect(afterReload.calls).toEqual(['signIn:other', 'initialize', 'navigate:/org-1/app/my-day']);
    expect(useGlobalLoading().isVisible.value).toBe(false);
  });

  it('claims concurrently handed links once, stores no token and keeps only the newest few', async () => {
    const claims = await Promise.all([claimSignInToken('secret-token'), claimSignInToken('secret-token')]);
    expect(claims.filter(Boolean)).toHaveLength(1);
    expect(localStorage.getItem(USED_SIGN_IN_LINKS_KEY)).not.toContain('secret-token');
    for (let n = 0; n < REMEMBERED_SIGN_IN_LINKS; n += 1) expect(await claimSignInToken(`t${n}`)).toBe(true);
    expect(JSON.parse(localStorage.getItem(USED_SIGN_IN_LINKS_KEY)!)).toHaveLength(REMEMBERED_SIGN_IN_LINKS);
    // The oldest was let go; the newest is still refused.
    expect(await claimSignInToken('secret-token')).toBe(true);
    expect(await claimSignInToken(`t${REMEMBERED_SIGN_IN_LINKS - 1}`)).toBe(false);
    localStorage.setItem(USED_SIGN_IN_LINKS_KEY, '{not json');
    expect(await claimSignInToken('after-damage')).toBe(true);
  });
});

describe('deep-link subscription', () => {
  afterEach(() => resetDeepLinkSubscription());
  const router = {} as never;

  it('takes the link the program started with once, then links handed over later as events', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const { calls: shellCalls, callbacks } = installBridge((cmd) =>
      cmd === 'plugin:deep-link|get_current'
        ? ['ostrelle://apply-custom-token/at-launch']
        : cmd === 'plugin:event|listen'
          ? 1
          : null,
    );
    const { calls, steps } = recordingSteps();
    await subscribeToDeepLinks(router, steps);
    await subscribeToDeepLinks(router, steps);
    expect(shellCalls.filter(([cmd]) => cmd === 'plugin:event|listen')).toEqual([
      ['plugin:event|listen', { event: 'deep-link://new-url', target: { kind: 'Any' }, handler: 1 }],
    ]);
    expect(calls).toEqual(['signIn:at-launch', 'initialize', 'navigate:/org-1/app/my-day']);
    callbacks.get(1)?.({ event: 'deep-link://new-url', id: 1, payload: ['ostrelle://apply-custom-token/handed-over'] });
    await vi.waitFor(() => expect(calls).toContain('signIn:handed-over'));
    expect(calls.filter((call) => call.startsWith('signIn'))).toEqual(['signIn:at-launch', 'signIn:handed-over']);
  });

  it('without a launch link only listens', async () => {
    const { calls: shellCalls } = installBridge((cmd) => (cmd === 'plugin:event|listen' ? 4 : null));
    const { calls, steps } = recordingSteps();
    await subscribeToDeepLinks(router, steps);
    expect(shellCalls.map(([cmd]) => cmd)).toEqual(['plugin:event|listen', 'plugin:deep-link|get_current']);
    expect(calls).toEqual([]);
  });
});

describe('update card steps', () => {
  const offered: PendingUpdate = { rid: 7, available: true, version: '1.1.0', body: '' };

  it('a feed without a newer version leaves the card hidden; one without notes says so', async () => {
    installBridge(() => ({ ...offered, available: false }));
    expect(await checkForUpdate()).toBeNull();
    expect(useUpdateState().isUpdateAvailable.value).toBe(false);
    installBridge(() => offered);
    expect(await checkForUpdate()).toMatchObject({ rid: 7 });
    const state = useUpdateState();
    expect([state.isUpdateAvailable.value, state.updateVersion.value, state.updateNotes.value]).toEqual([
      true,
      '1.1.0',
      'New version available',
    ]);
  });

  // Replays download events through the channel the card passed, then resolves or rejects.
  function feedBridge(events: unknown[], outcome: 'ok' | 'bad-signature') {
    const bridge = installBridge((cmd, args) => {
      if (cmd === 'plugin:updater|download_and_install') {
        const channel = (args.onEvent as { id: number }).id;
        for (const event of events) bridge.callbacks.get(channel)!(event);
        if (outcome === 'bad-signature') throw new Error('signature verification failed');
      }
      return null;
    });
    return bridge;
  }

  it('progress follows the received share and the program restarts after the install', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const bridge = feedBridge(
      [
        { event: 'Started', data: { contentLength: 300 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Finished' },
      ],
      'ok',
    );
    await installUpdate(offered);
    expect(useUpdateState().downloadProgress.value).toBe(67);
    expect(bridge.calls.map(([cmd]) => cmd)).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
    expect(bridge.calls[0]![1].rid).toBe(7);
  });

  it('a download without a length stays at 0% and still restarts', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const bridge = feedBridge(
      [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 100 } }, { event: 'Finished' }],
      'ok',
    );
    await installUpdate(offered);
    expect(useUpdateState().downloadProgress.value).toBe(0);
    expect(bridge.calls.at(-1)![0]).toBe('plugin:process|restart');
  });

  it('a bad signature brings the buttons back, keeps the last progress and does not restart', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const bridge = feedBridge(
      [
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 50 } },
      ],
      'bad-signature',
    );
    await installUpdate(offered);
    const state = useUpdateState();
    expect([state.isDownloading.value, state.downloadProgress.value]).toEqual([false, 25]);
    expect(bridge.calls.map(([cmd]) => cmd)).not.toContain('plugin:process|restart');
    expect(errors).toHaveBeenCalledWith('Error during update:', expect.any(Error));
  });
});

describe('provider sign-in under the desktop program', () => {
  it.each([
    ['opens', () => null],
    ['cannot open', () => Promise.reject(new Error('no browser'))],
  ])('hands the sign-in to the system browser, which %s, and leaves the form usable', async (_, reply) => {
    publishConfig({ appUrl: 'https://app.example.test/' });
    const { calls } = installBridge((cmd) => (cmd === 'plugin:opener|open_url' ? reply() : null));
    const signIn = useSignIn({} as never, () => ({ mode: 'login', useRedirect: false, isInTeams: false }));
    await signIn.signInWithProvider('google');
    expect(calls).toEqual([['plugin:opener|open_url', { url: 'https://app.example.test/?desktopApp=true' }]]);
    expect([signIn.busy.value, signIn.errorText.value]).toEqual([false, '']);
  });
});
