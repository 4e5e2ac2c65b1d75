import { describe, expect, it, vi } from 'vitest';
import {
  allSelected,
  headerSelection,
  initialSelection,
  tableRows,
  toggledRow,
} from '../../integrations/slack/user-table';
import { ActivationError, activateSlack, isActivated, isDailyMode } from '../../integrations/slack/setup-form';
import { readSlackAuthState, slackRedirectFailed } from '../../integrations/slack/slack-records';
import { startJiraAuthorization } from '../../integrations/jira/authorize';
import { CALLBACK_TEXTS, jiraCallback, type CallbackDeps } from '../../integrations/jira/callback-flow';
import { jiraFunctions } from '../../integrations/jira/jira-functions';
import { flush, heldCallables } from '../fixtures';

const ann = { remoteUserId: 'U1', remoteUserName: 'Ann', internalUID: 'uid-ann' };
const bob = { remoteUserId: 'U2', remoteUserName: 'Bob' };
const slackbot = { remoteUserId: 'USLACKBOT', remoteUserName: 'slackbot' };

describe('Slack user table', () => {
  it('lists linked users first, then by name, and hides slackbot', () => {
    expect(
      tableRows([bob, slackbot, { remoteUserId: 'U3', remoteUserName: 'Abe' }, ann]).map((u) => u.remoteUserId),
    ).toEqual(['U1', 'U3', 'U2']);
  });

  it('ticks every row by hand without ticking the header box while a hidden slackbot is in the list', () => {
    const users = [ann, bob, slackbot];
    let selection = headerSelection(users, false);
    expect(selection).toEqual([]);
    let allSelected = false;
    for (const row of tableRows(users)) ({ selection, allSelected } = toggledRow(users, selection, row.remoteUserId));
    expect(selection).toEqual(['U1', 'U2']);
    expect(allSelected).toBe(false);
    expect(headerSelection(users, true)).toEqual(['U1', 'U2', 'USLACKBOT']);
    expect(toggledRow(users, ['U1', 'U2'], 'USLACKBOT').allSelected).toBe(true);
    expect(toggledRow(users, ['U1', 'U2', 'USLACKBOT'], 'U1')).toEqual({
      selection: ['U2', 'USLACKBOT'],
      allSelected: false,
    });
  });
});

describe('Slack set-up form', () => {
  it.each([
    ['', true],
    [undefined, true],
    ['daily-update', true],
    ['design', false],
  ])('label name %j is the daily update: %s', (name, daily) => {
    expect(isDailyMode(name)).toBe(daily);
  });

  it.each([
    ['daily update with the organization set', true, 'I1', false, true],
    ['daily update without it', true, null, false, false],
    ['a channel ignores the organization', false, 'I1', false, false],
    ['a connected channel', false, null, true, true],
  ])('%s', (_name, daily, installationId, connected, shown) => {
    expect(isActivated(daily, installationId, connected)).toBe(shown);
  });

  // What each activation wrote, and which step it says failed.
  async function activation(daily: boolean, failing: 'invite' | 'organization' | null) {
    const writes: string[] = [];
    const step = (name: string) => async () => {
      if (failing === name) throw new Error(`${name} down`);
      writes.push(name);
    };
    let failed: string | null = null;
    await activateSlack(daily, {
      invite: step('invite'),
      saveOrganization: step('organization'),
      saveLocally: () => writes.push('local'),
    }).catch((error: unknown) => (failed = error instanceof ActivationError ? error.step : 'other'));
    return { writes, failed };
  }

  it.each([
    ['daily update, both succeed', true, null, ['invite', 'organization', 'local'], null],
    ['daily update, Slack fails: the organization stays', true, 'invite', [], 'invite'],
    ['daily update, the organization fails: no local change', true, 'organization', ['invite'], 'organization'],
    ['a channel leaves the organization alone', false, null, ['invite'], null],
  ] as const)('%s', async (_name, daily, failing, writes, failed) => {
    expect(await activation(daily, failing)).toEqual({ writes, failed });
  });

  it.each([
    [{ error: 'access_denied' }, true],
    [{ error: ['install_failed'] }, true],
    [{ error: '' }, false],
    [{ labelId: 'errors', tab: 'error-log' }, false],
  ])('the error banner for the query %j: %s', (query, shown) => {
    expect(slackRedirectFailed(query)).toBe(shown);
  });

  it('takes only a web address as the install link', () => {
    expect(readSlackAuthState({ state: 'javascript:alert(1)' }).state).toBeUndefined();
    expect(readSlackAuthState({ state: 'https://slack.test/oauth', installation: { id: 'I1' } })).toEqual({
      state: 'https://slack.test/oauth',
      installation: { id: 'I1', selectedMembersIds: undefined },
    });
  });
});

describe('Jira callback', () => {
  function setup() {
    const client = heldCallables();
    const home = vi.fn();
    const deps: CallbackDeps = {
      client: async () => client,
      initialize: async () => undefined,
      organizationId: () => 'org',
      goHome: home,
    };
    return { client, home, deps };
  }

  it('does nothing without a code', async () => {
    const { client, home, deps } = setup();
    expect(await jiraCallback({ state: 's' }, deps)).toEqual([]);
    expect(client.requests).toHaveLength(0);
    expect(home).not.toHaveBeenCalled();
  });

  it.each([
    ['one site is stored at once', [{ id: 'c1', name: 'Harbour' }], [], ['exchange-code', 'update-cloudId']],
    [
      'two sites wait for a choice',
      [
        { id: 'c1', name: 'Harbour' },
        { id: 'c2', name: 'Support' },
      ],
      [
        { id: 'c1', name: 'Harbour' },
        { id: 'c2', name: 'Support' },
      ],
      ['exchange-code'],
    ],
  ])('%s', async (_name, sites, choices, sent) => {
    const { client, home, deps } = setup();
    const done = jiraCallback({ code: 'abc', state: 'bound' }, deps);
    const actions: unknown[] = [];
    for (;;) {
      await flush();
      const pending = client.requests.splice(0);
      if (pending.length === 0) break;
      for (const request of pending) {
        actions.push(request.data);
        request.resolve(request.data.action === 'exchange-code' ? { accessibleResources: sites } : { success: true });
      }
    }
    expect(await done).toEqual(choices);
    expect(actions.map((data) => (data as { action: string }).action)).toEqual(sent);
    expect(actions[0]).toEqual({ action: 'exchange-code', code: 'abc', organizationId: 'org', state: 'bound' });
    expect(home).toHaveBeenCalledTimes(choices.length === 0 ? 1 : 0);
  });

  it('a task made in the app goes to no Jira call', async () => {
    const client = heldCallables();
    const jira = jiraFunctions({ client: async () => client, organizationId: () => 'org' });
    expect(await jira.updateJiraTask({ id: 't1', organizationId: 'org' })).toEqual({
      success: false,
      updatedStatus: null,
      updatedTask: null,
    });
    expect(client.requests).toHaveLength(0);
  });
});

describe('the Slack selection after an install', () => {
  it.each([
    [
      'an installation that took nobody yet starts with everybody',
      { id: 'I1', selectedMembersIds: [] },
      ['U1', 'U2', 'USLACKBOT'],
    ],
    ['one without a list likewise', { id: 'I1' }, ['U1', 'U2', 'USLACKBOT']],
    ['one that took members starts with them', { id: 'I1', selectedMembersIds: ['U2'] }, ['U2']],
  ])('%s', (_name, installation, selection) => {
    const users = [ann, bob, slackbot];
    const start = initialSelection(users, installation);
    expect(start).toEqual(selection);
    // The header box is ticked exactly when the rows say all.
    expect(allSelected(users, start)).toBe(selection.length === users.length);
  });

  it('an empty workspace is never all selected', () => {
    expect(allSelected([], [])).toBe(false);
  });
});

describe('starting the Jira sign-in', () => {
  function setup(inDesktop: boolean, url: unknown = 'https://jira.test/authorize?state=s1') {
    const client = heldCallables();
    const opened: string[] = [];
    const visited: string[] = [];
    const done = startJiraAuthorization({
      client: async () => client,
      organizationId: () => 'org',
      inDesktop: () => inDesktop,
      openOutside: async (address) => opened.push(address),
      goTo: (address) => visited.push(address),
    });
    return {
      client,
      opened,
      visited,
      done,
      answer: async () => {
        await flush();
        client.requests[0]!.resolve({ success: true, url });
      },
    };
  }

  it.each([
    ['the desktop program hands it to the system browser', true, 'opened-outside', 1, 0],
    ['a browser tab goes there itself', false, 'leaving', 0, 1],
  ] as const)('%s', async (_name, desktop, outcome, outside, inside) => {
    const run = setup(desktop);
    await run.answer();
    expect(await run.done).toBe(outcome);
    expect(run.client.requests.map((request) => request.data)).toEqual([
      { action: 'authorize-address', organizationId: 'org' },
    ]);
    expect(run.opened).toHaveLength(outside);
    expect(run.visited).toHaveLength(inside);
    expect([...run.opened, ...run.visited]).toEqual(['https://jira.test/authorize?state=s1']);
  });

  it.each([['javascript:alert(1)'], [''], [null]])('follows no address %j', async (url) => {
    const run = setup(true, url);
    await run.answer();
    await expect(run.done).rejects.toThrow('no Jira sign-in address');
    expect(run.opened).toEqual([]);
  });
});

describe('the Jira callback says what went wrong', () => {
  function setup(exchange: (request: { resolve: (reply: unknown) => void; reject: (error: unknown) => void }) => void) {
    const client = heldCallables();
    const failures: string[] = [];
    const reload = vi.fn(async () => undefined);
    const home = vi.fn();
    const deps: CallbackDeps = {
      client: async () => client,
      initialize: async () => undefined,
      organizationId: () => 'org',
      goHome: home,
      reload,
      failed: (message) => failures.push(message),
    };
    const answer = async () => {
      for (;;) {
        await flush();
        const pending = client.requests.splice(0);
        if (pending.length === 0) break;
        for (const request of pending) {
          if (request.data.action === 'exchange-code') exchange(request);
          else request.resolve({ success: true });
        }
      }
    };
    return { failures, reload, home, deps, answer };
  }

  it.each([
    ['a state the service does not know', { code: 'functions/permission-denied' }, CALLBACK_TEXTS.refused],
    ['any other failure', new Error('network down'), CALLBACK_TEXTS.failed],
  ])('%s', async (_name, failure, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const run = setup((request) => request.reject(failure));
    const done = jiraCallback({ code: 'abc', state: 'unknown' }, run.deps);
    await run.answer();
    expect(await done).toEqual([]);
    expect(run.failures).toEqual([message]);
    expect(run.home).not.toHaveBeenCalled();
    logged.mockRestore();
  });

  it.each([
    ['no code', {}, CALLBACK_TEXTS.noCode],
    ['a sign-in cancelled at Jira', { error: 'access_denied', state: 's' }, CALLBACK_TEXTS.denied],
  ])('%s makes no call and says so', async (_name, query, message) => {
    const run = setup(() => undefined);
    expect(await jiraCallback(query, run.deps)).toEqual([]);
    expect(run.failures).toEqual([message]);
  });

  it('loads the store again once the site is stored, so that its issues are among the tasks', async () => {
    const run = setup((request) => request.resolve({ accessibleResources: [{ id: 'c1', name: 'Harbour' }] }));
    const done = jiraCallback({ code: 'abc', state: 'bound' }, run.deps);
    await run.answer();
    await done;
    expect(run.reload).toHaveBeenCalledTimes(1);
    expect(run.home).toHaveBeenCalledTimes(1);
    expect(run.failures).toEqual([]);
  });
});
