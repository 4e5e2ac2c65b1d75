import { describe, expect, it } from 'vitest';
import {
  SUPERSEDED_INIT_CODE,
  initialize,
  refreshLiveData,
  useDailyAppState,
  useInitializingPromise,
} from '../core/store/initialize';
import { resetSharedStates } from '../core/store/shared';
import { flush, heldCallables } from './fixtures';

const replyFor = (id: string) => ({ activeOrganization: { id, name: `Org ${id}` } });

describe('store initialisation', () => {
  it('sends INIT_APP with the organization and the app name', async () => {
    const client = heldCallables();
    const done = initialize('org-a', false, client);
    await flush();
    expect(client.requests).toHaveLength(1);
    expect(client.requests[0]?.name).toBe('dailyInit');
    expect(client.requests[0]?.data).toEqual({ type: 'INIT_APP', setOrganizationId: 'org-a', appName: 'ostrelle' });
    client.requests[0]?.resolve(replyFor('org-a'));
    await done;
    const state = useDailyAppState().value;
    expect(state.initialized).toBe(true);
    expect(state.actual.activeOrganization?.id).toBe('org-a');
    expect(state.lastRefreshAt).not.toBeNull();
  });

  it('lets two non-forced calls share one request, and sends none once initialised', async () => {
    const client = heldCallables();
    const first = initialize(null, false, client);
    const second = initialize(null, false, client);
    await flush();
    expect(client.requests).toHaveLength(1);
    client.requests[0]?.resolve(replyFor('org-a'));
    await expect(first).resolves.toEqual(replyFor('org-a'));
    await expect(second).resolves.toEqual(replyFor('org-a'));
    expect(useInitializingPromise().value).toBeNull();
    await initialize(null, false, client);
    expect(client.requests).toHaveLength(1);
  });

  it('sends a forced call alongside the one in flight and keeps the newest reply whatever the arrival order', async () => {
    const client = heldCallables();
    const older = initialize('org-a', false, client);
    const newer = initialize('org-b', true, client);
    await flush();
    expect(client.requests.map((request) => request.data.setOrganizationId)).toEqual(['org-a', 'org-b']);
    client.requests[1]?.resolve(replyFor('org-b'));
    await newer;
    client.requests[0]?.resolve(replyFor('org-a'));
    // Its reply was dropped, so its caller must not take the store as loaded for org-a.
    await expect(older).rejects.toMatchObject({ code: SUPERSEDED_INIT_CODE });
    expect(useDailyAppState().value.actual.activeOrganization?.id).toBe('org-b');
  });

  it('applies an older reply when the newer request fails, and tells each caller what happened', async () => {
    const client = heldCallables();
    const older = initialize('org-a', false, client);
    const joiner = initialize(null, false, client);
    const newer = initialize('org-b', true, client);
    await flush();
    expect(client.requests).toHaveLength(2);
    client.requests[1]?.reject(new Error('offline'));
    await expect(newer).rejects.toThrow('offline');
    client.requests[0]?.resolve(replyFor('org-a'));
    await expect(older).resolves.toEqual(replyFor('org-a'));
    await expect(joiner).resolves.toEqual(replyFor('org-a'));
    const state = useDailyAppState().value;
    expect(state.initialized).toBe(true);
    expect(state.actual.activeOrganization?.id).toBe('org-a');
  });

  it('applies replies in request order whatever the arrival order (table)', async () => {
    // Three requests 1 < 2 < 3; each row is an arrival order with outcomes, and what must follow.
    const cases: { arrivals: [number, 'ok' | 'fail'][]; store: string | undefined; dropped: number[] }[] = [
      {
        arrivals: [
          [3, 'fail'],
          [1, 'ok'],
          [2, 'ok'],
        ],
        store: 'org-2',
        dropped: [],
      },
      {
        arrivals: [
          [2, 'ok'],
          [3, 'fail'],
          [1, 'ok'],
        ],
        store: 'org-2',
        dropped: [1],
      },
      {
        arrivals: [
          [3, 'ok'],
          [2, 'ok'],
          [1, 'ok'],
        ],
        store: 'org-3',
        dropped: [1, 2],
      },
      {
        arrivals: [
          [1, 'fail'],
          [2, 'fail'],
          [3, 'fail'],
        ],
        store: undefined,
        dropped: [],
      },
    ];
    for (const row of cases) {
      resetSharedStates();
      const client = heldCallables();
      const calls = [1, 2, 3].map((n) => initialize(`org-${n}`, true, client));
      const outcomes = calls.map((call) =>
        call.then(
          () => 'ok',
          (error: { code?: string }) => error.code ?? 'failed',
        ),
      );
      await flush();
      for (const [n, result] of row.arrivals) {
        if (result === 'ok') client.requests[n - 1]?.resolve(replyFor(`org-${n}`));
        else client.requests[n - 1]?.reject(new Error('offline'));
        await flush();
      }
      const expected = [1, 2, 3].map((n) => {
        const arrival = row.arrivals.find(([m]) => m === n);
        if (arrival?.[1] === 'fail') return 'failed';
        return row.dropped.includes(n) ? SUPERSEDED_INIT_CODE : 'ok';
      });
      expect(await Promise.all(outcomes), JSON.stringify(row.arrivals)).toEqual(expected);
      expect(useDailyAppState().value.actual.activeOrganization?.id, JSON.stringify(row.arrivals)).toBe(row.store);
    }
  });

  it('keeps the forced request joinable after an older request settles', async () => {
    const client = heldCallables();
    const older = initialize('org-a', false, client);
    const forced = initialize('org-b', true, client);
    await flush();
    // Failed, so the store is still empty and a later non-forced call has the forced request to join.
    client.requests[0]?.reject(new Error('offline'));
    await expect(older).rejects.toThrow('offline');
    // The older request settling must not forget the forced one still in flight.
    expect(useInitializingPromise().value).not.toBeNull();
    const joiner = initialize(null, false, client);
    await flush();
    expect(client.requests).toHaveLength(2);
    client.requests[1]?.resolve(replyFor('org-b'));
    await expect(joiner).resolves.toEqual(replyFor('org-b'));
    await forced;
  });

  it('passes a failure to every waiting caller, keeps the previous reply and retries on the next call', async () => {
    const client = heldCallables();
    const forcedSetup = initialize('org-a', true, client);
    await flush();
    client.requests[0]?.resolve(replyFor('org-a'));
    await forcedSetup;

    const failing = initialize('org-b', true, client);
    const waiting = initialize(null, false, client);
    await flush();
    // Initialised already, so the non-forced call returns at once without joining.
    await expect(waiting).resolves.toBeUndefined();
    const failure = Object.assign(new Error('unauthenticated'), { code: 'functions/unauthenticated' });
    client.requests[1]?.reject(failure);
    await expect(failing).rejects.toMatchObject({ code: 'functions/unauthenticated' });
    expect(useDailyAppState().value.actual.activeOrganization?.id).toBe('org-a');
    expect(useInitializingPromise().value).toBeNull();
  });

  it('lets the next non-forced call retry after a failed first initialisation', async () => {
    const client = heldCallables();
    const first = initialize(null, false, client);
    const joined = initialize(null, false, client);
    await flush();
    client.requests[0]?.reject(new Error('offline'));
    await expect(first).rejects.toThrow('offline');
    await expect(joined).rejects.toThrow('offline');
    expect(useDailyAppState().value.initialized).toBe(false);
    const retry = initialize(null, false, client);
    await flush();
    expect(client.requests).toHaveLength(2);
    client.requests[1]?.resolve(replyFor('org-a'));
    await retry;
    expect(useDailyAppState().value.initialized).toBe(true);
  });
});

describe('the light refresh of members, channels and notifications', () => {
  const member = (uid: string) => ({ uid, displayName: uid });
  async function loaded(client: ReturnType<typeof heldCallables>) {
    const done = initialize('org-a', true, client);
    await flush();
    client.requests.at(-1)?.resolve({
      ...replyFor('org-a'),
      labels: [{ id: 'l1' }],
      collaborators: [member('ada')],
      notifications: [{ id: 'n1', type: 'mention' }],
      posts: [{ id: 'p1' }],
    });
    await done;
  }

  it('takes the members, channels and notifications of the same organization, one request at a time', async () => {
    const client = heldCallables();
    await loaded(client);
    const posts = useDailyAppState().value.actual.posts;
    const first = refreshLiveData(client);
    const second = refreshLiveData(client);
    await flush();
    expect(client.requests).toHaveLength(2);
    expect(client.requests[1]?.data).toEqual({ type: 'INIT_APP', setOrganizationId: 'org-a', appName: 'ostrelle' });
    client.requests[1]?.resolve({
      ...replyFor('org-a'),
      labels: [{ id: 'l1' }, { id: 'l2' }],
      collaborators: [member('ada'), member('ben')],
      notifications: [
        { id: 'n2', type: 'invite' },
        { id: 'n1', type: 'mention' },
      ],
      posts: [],
    });
    await Promise.all([first, second]);
    const actual = useDailyAppState().value.actual;
    expect(actual.collaborators?.map((one) => one.uid)).toEqual(['ada', 'ben']);
    expect(actual.labels?.map((one) => one.id)).toEqual(['l1', 'l2']);
    expect(actual.notifications?.map((one) => one.id)).toEqual(['n2', 'n1']);
    // What the user has open stays as it was.
    expect(actual.posts).toBe(posts);
  });

  it('keeps a list the reply leaves out', async () => {
    const client = heldCallables();
    await loaded(client);
    const refresh = refreshLiveData(client);
    await flush();
    client.requests[1]?.resolve({ ...replyFor('org-a'), collaborators: [member('ben')] });
    await refresh;
    const actual = useDailyAppState().value.actual;
    expect(actual.labels?.map((one) => one.id)).toEqual(['l1']);
    expect(actual.notifications?.map((one) => one.id)).toEqual(['n1']);
  });

  it.each([
    ['a full load answered meanwhile', 'full'],
    ['the reply is for another organization', 'other'],
  ])('leaves the store alone when %s', async (_, what) => {
    const client = heldCallables();
    await loaded(client);
    const refresh = refreshLiveData(client);
    await flush();
    if (what === 'full') {
      const full = initialize('org-a', true, client);
      await flush();
      client.requests[2]?.resolve({ ...replyFor('org-a'), collaborators: [member('cy')] });
      await full;
      client.requests[1]?.resolve({ ...replyFor('org-a'), collaborators: [member('old')] });
    } else {
      client.requests[1]?.resolve({ ...replyFor('org-b'), collaborators: [member('stranger')] });
    }
    await refresh;
    expect(useDailyAppState().value.actual.collaborators?.map((one) => one.uid)).toEqual(
      what === 'full' ? ['cy'] : ['ada'],
    );
  });

  it('sends nothing before the store is loaded', async () => {
    resetSharedStates();
    const client = heldCallables();
    await refreshLiveData(client);
    expect(client.requests).toHaveLength(0);
  });
});
