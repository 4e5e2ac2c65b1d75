// Slack and Jira in the built page against the local service and its remote stand-ins: the owner
// connects Slack in a new tab (the first page notices it without a reload, with everybody picked),
// picks members and switches Slack on for the daily update and for a channel and off again; Jira connects through its callback with two sites and a choice, a task's
// status changed in the app reaches the Jira stand-in, and a callback with a forged state links
// nothing; a member who is not an owner can neither send the standups nor remove an integration.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { launchBrowser } from './browser.mjs';
import {
  account,
  createOrganization,
  joinOrganization,
  requireServer,
  settings,
  signIn,
  signedInPage,
} from './local-service.mjs';
import { screenshotSet, shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const remotes = `http://${settings.host}:${settings.ports.remotes}`;

let server;
let browser;
let owner;
let member;
let organizationId;
let design;
let supportSite;

const slack = (user, action, payload = {}) => user.call('slackHelpers', { action, organizationId, ...payload });
const jira = (user, action, payload = {}) => user.call('JiraCloudFunction', { action, organizationId, ...payload });
const initApp = (user) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' });

// The Jira sign-in address, asked for as the page at `origin` would ask: its callback goes there.
async function jiraAuthorizeAddress(user) {
  const url = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}/JiraCloudFunction`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${user.idToken}`, origin: server.origin },
    body: JSON.stringify({ data: { action: 'authorize-address', organizationId } }),
  });
  return (await response.json()).result.url;
}

const slackReply = (page, action) =>
  page.waitForResponse(
    (response) => response.url().endsWith('/slackHelpers') && response.request().postData()?.includes(`"${action}"`),
    WAIT,
  );

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('slack-owner', 'Olive Owner');
  member = await account('slack-member', 'Milo Member');
  ({ id: organizationId } = await createOrganization(owner, `Integrations team ${Date.now()}`));
  await joinOrganization(owner, member, organizationId);
  design = await owner.call('labels', {
    actionType: 'UPSERT_LABEL',
    label: { name: 'design', organizationId, visibility: 'organization', template: '' },
  });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('Slack and Jira', { timeout: 400_000 }, () => {
  it('connects Slack in a new tab, picks members, and switches Slack on and off for the daily update and a channel', async () => {
    await fetch(`${remotes}/slack/_next-install`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        users: [
          { name: 'bob', real_name: 'Bob Baker', email: 'bob@slack.test' },
          { name: 'olive', real_name: 'Olive Owner', email: owner.email },
        ],
      }),
    });
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/admin/slack`);
    await shown(page, '[data-testid="slack-page"]');
    assert.equal(await page.getByTestId('slack-step-2').getAttribute('data-reached'), 'false');
    const link = await shown(page, '[data-testid="add-to-slack"]');
    assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
    const [tab] = await Promise.all([page.context().waitForEvent('page', WAIT), link.click()]);
    // Slack's stand-in, the service's redirect, then the Slack page again, now with the workspace.
    await tab.waitForURL(`${server.origin}/${organizationId}/app/admin/slack`, WAIT);
    await tab.close();
    // The first page notices the install by itself, without a reload.
    const table = await shown(page, '[data-testid="slack-user-table"]');
    const names = await table.getByTestId('slack-user-name').allTextContents();
    assert.deepEqual(names, ['Olive Owner', 'Bob Baker'], 'the linked user first, slackbot hidden');
    assert.equal(await page.getByTestId('slack-error-banner').count(), 0);
    // On a phone every column shows within the table's box, without scrolling it sideways.
    const phone = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/admin/slack`, {
      viewport: { width: 390, height: 844 },
    });
    const phoneTable = await shown(phone, '[data-testid="slack-user-table"]');
    const navigation = phone.getByRole('button', { name: 'Hide navigation' });
    if ((await navigation.count()) > 0) await navigation.click();
    // The side navigation has moved away once the table spans the phone's width.
    await until(async () => (await phoneTable.boundingBox())?.width > 300, 'the table at the full phone width');
    const overflow = await phoneTable.evaluate((element) => element.scrollWidth - element.clientWidth);
    assert.equal(overflow, 0, 'the Slack table is wider than its box at 390 px');
    await phone.close();
    // The ticked header box means every row is ticked.
    const rowBox = (name) =>
      table.getByTestId('slack-user-row').filter({ hasText: name }).getByTestId('slack-user-select');
    assert.equal(await table.getByTestId('slack-select-all').isChecked(), true);
    assert.deepEqual(
      await table.getByTestId('slack-user-select').evaluateAll((boxes) => boxes.map((box) => box.checked)),
      [true, true],
    );
    // Nobody picked cannot be activated.
    await table.getByTestId('slack-select-all').uncheck();
    assert.equal(await (await shown(page, '[data-testid="slack-activate"]')).isDisabled(), true);
    await shown(page, '[data-testid="slack-nobody-selected"]');
    // Olive only.
    await rowBox('Olive Owner').check();
    assert.equal(await table.getByTestId('slack-select-all').isChecked(), false);

    await (await shown(page, '[data-testid="slack-activate"]')).click();
    await shown(page, '[data-testid="slack-activated"]');
    const { installation } = await slack(owner, 'generate-state');
    const olive = (await slack(owner, 'get-connected-users')).find((user) => user.remoteUserName === 'Olive Owner');
    assert.deepEqual(installation.selectedMembersIds, [olive.remoteUserId]);
    assert.equal((await initApp(owner)).activeOrganization.ostrelleSlackInstallationId, installation.id);
    if (shots) await page.screenshot({ path: `${shots}/slack-activated-1200x700.png` });
    await page.getByTestId('slack-deactivate').click();
    await shown(page, '[data-testid="slack-activate"]');
    assert.equal((await initApp(owner)).activeOrganization.ostrelleSlackInstallationId, null);

    await page.goto(`${server.origin}/${organizationId}/app/admin/slack/${design.id}`);
    assert.equal(
      (await (await shown(page, '[data-testid="slack-title"]')).textContent()).trim(),
      'Slack Integration for design',
    );
    await (await shown(page, '[data-testid="slack-activate"]')).click();
    await shown(page, '[data-testid="slack-activated"]');
    assert.equal((await slack(owner, 'check-slack-connected-for-label', { labelId: design.id })).connected, true);
    assert.equal((await initApp(owner)).activeOrganization.ostrelleSlackInstallationId, null, 'a channel leaves it');

    await page.goto(`${server.origin}/${organizationId}/app/admin/slack?error=install_failed`);
    await shown(page, '[data-testid="slack-error-banner"]');
    await page.close();
  });

  it('a member who is not an owner can neither send the standups nor remove an integration', async () => {
    await owner.call('dailyOrganization', {
      type: 'ORGANIZATION_UPDATE',
      organizationId,
      attributes: { ostrelleSlackInstallationId: (await slack(owner, 'generate-state')).installation.id },
    });
    const page = await signedInPage(browser, server.origin, member, `/${organizationId}/app/admin/slack`);
    const send = await shown(page, '[data-testid="slack-send-standups"]');
    const [sent] = await Promise.all([slackReply(page, 'send-standup'), send.click()]);
    assert.equal(sent.status(), 403);
    await page.goto(`${server.origin}/${organizationId}/app/admin/slack/${design.id}`);
    const deactivate = await shown(page, '[data-testid="slack-deactivate"]');
    const [removed] = await Promise.all([slackReply(page, 'remove-slack-integration'), deactivate.click()]);
    assert.equal(removed.status(), 403);
    assert.equal((await slack(owner, 'check-slack-connected-for-label', { labelId: design.id })).connected, true);
    await page.close();
  });

  it('a Jira callback with a forged state links nothing; a real one with two sites waits for a choice', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    // A code of a sign-in the page did not start, brought back with another state.
    const forged = new URL(
      (await fetch(await jiraAuthorizeAddress(owner), { redirect: 'manual' })).headers.get('location'),
    );
    const [refused] = await Promise.all([
      page.waitForResponse((response) => response.url().endsWith('/JiraCloudFunction'), WAIT),
      page.goto(`${server.origin}/jira/oauth/callback?code=${forged.searchParams.get('code')}&state=forged`),
    ]);
    assert.equal(refused.status(), 403);
    assert.deepEqual(await jira(owner, 'check-access'), { success: true, valid: false });

    const [exchanged] = await Promise.all([
      page.waitForResponse(
        (response) =>
          response.url().endsWith('/JiraCloudFunction') && response.request().postData()?.includes('exchange-code'),
        WAIT,
      ),
      page.goto(await jiraAuthorizeAddress(owner)),
    ]);
    supportSite = (await exchanged.json()).result.accessibleResources.find(
      (site) => site.name === 'Harbour Support',
    ).id;
    const select = await shown(page, '#organization-select');
    assert.deepEqual(await select.locator('option:not([disabled])').allTextContents(), [
      'Harbour Engineering',
      'Harbour Support',
    ]);
    if (shots) await page.screenshot({ path: `${shots}/jira-callback-1200x700.png` });
    await select.selectOption({ label: 'Harbour Support' });
    await page.waitForURL((url) => !url.pathname.startsWith('/jira/'), WAIT);
    assert.deepEqual(await jira(owner, 'check-access'), { success: true, valid: true });
    await page.close();
  });

  it("a Jira task's status changed in the app reaches Jira", async () => {
    const tasks = (await initApp(owner)).tasks.results[0].hits.map((hit) => hit.document);
    assert.ok(
      tasks.some((task) => task.title === 'SUP-1 Fix the login redirect'),
      'the issues came in as tasks',
    );
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => console.log('page error:', error.message));
    await signIn(page, server.origin, owner);
    await page.goto(`${server.origin}/${organizationId}/app/local/tasks`);
    const row = page
      .getByTestId('tasks-test-list')
      .locator('.tasks-item')
      .filter({ hasText: 'SUP-1 Fix the login redirect' });
    await row.getByTestId('tasks-item-status').click();
    const issueStatus = async () => {
      const site = await (await fetch(`${remotes}/jira/_site/${supportSite}`)).json();
      return site.issues.find((issue) => issue.key === 'SUP-1').fields.status.name;
    };
    await until(async () => (await issueStatus()) === 'Done', 'the issue to be done in Jira');
    await page.close();
  });

  it('looks right: the integrations page and the Slack steps, light and dark', { skip: !shots }, async () => {
    // A second organization of the owner, not yet connected: the first step alone.
    const { id: fresh } = await createOrganization(owner, `Fresh team ${Date.now()}`);
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    await screenshotSet(page, server.origin, shots, [
      ['slack-start', `/${fresh}/app/admin/slack`, '[data-testid="add-to-slack"]'],
      ['integrations', `/${organizationId}/app/integrations`, '[data-testid="integrations-page"]'],
      ['slack-daily', `/${organizationId}/app/admin/slack`, '[data-testid="slack-setup-form"]'],
      [
        'slack-channel',
        `/${organizationId}/app/admin/slack/${design.id}?error=access_denied`,
        '[data-testid="slack-error-banner"]',
      ],
    ]);
    await page.close();
  });
});
