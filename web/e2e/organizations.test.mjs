// Organizations in the built page against the local service, with two users: the owner creates a
// team with an icon, invites a second user who signs up through the link and joins, the member may
// not rename, archive or re-picture the team, codes that are made up or expired are refused, and
// archiving sends the owner to another team, whose settings bring the archived one back. Then the
// three onboarding pages in order.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import {
  account,
  callable,
  createOrganization,
  requireServer,
  signedInPage,
  signIn,
  signInWithPassword,
} from './local-service.mjs';
import { noLoadingOverlay } from './pages.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const dataDir = process.env.OSTRELLE_DATA_DIR ?? fileURLToPath(new URL('../../.data/service/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const ICON_REFUSED = 'You do not have permission to change the organization icon. Please contact the owner.';
// A one-pixel PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

let server;
let ownerBrowser;
let memberBrowser;
let owner;
let firstOrganizationId;
let teamId;
let invitationPath;
const member = { email: `org-member-${Date.now()}@ostrelle.test`, password: 'local-e2e-password', name: 'Mia Member' };

const initApp = (user, organizationId) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' });

// The page's links name the configured application address; the test's server has its own origin.
const pathOf = (link) => {
  const url = new URL(link);
  return `${url.pathname}${url.search}`;
};

async function openOrganizationModal(page, what) {
  await page.waitForFunction(() => window.__OSTRELLE_ORGANIZATION__ !== undefined, null, WAIT);
  await page.evaluate((which) => {
    const hooks = window.__OSTRELLE_ORGANIZATION__;
    return which === 'members' ? hooks.openMembers() : hooks.openSettings('update');
  }, what);
  await page.getByTestId(what === 'members' ? 'team-members-modal' : 'organization-settings').waitFor(WAIT);
}

async function closeModals(page) {
  await page.evaluate(() => Promise.all([...document.querySelectorAll('ion-modal')].map((modal) => modal.dismiss())));
  // A modal opened by the controller leaves the document; an inline one (the inbox's) stays, hidden.
  await page.waitForFunction(
    () => [...document.querySelectorAll('ion-modal')].every((modal) => modal.classList.contains('overlay-hidden')),
    null,
    WAIT,
  );
}

// The router keeps earlier pages in the document, and a page leaving still shows while the next one
// comes in; the newest shown one counts.
const shown = (page, testId) => page.getByTestId(testId).filter({ visible: true }).last();
const field = (page, name) => shown(page, `field-${name}`).locator('input');

/** The organization calls a page makes, in order: action and payload. */
function recordOrganizationCalls(page) {
  const calls = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/dailyOrganization') && !request.url().endsWith('/dailyInit')) return;
    const { data } = JSON.parse(request.postData() ?? '{}');
    calls.push(data);
  });
  return calls;
}

async function myDay(page, organizationId) {
  await page.waitForURL(new RegExp(`/${organizationId}/app/my-day`), WAIT);
}

async function screenshotFolder() {
  const folder = shots ?? fileURLToPath(new URL('../../build/screenshots/organizations/', import.meta.url));
  await mkdir(folder, { recursive: true });
  return folder;
}

// The owner's My Day in a page of its own at each size and colour mode; `look` gets the page, the
// look's name ("dark-390x844") and the width, and the page is closed after it.
async function eachLook(organizationId, look) {
  for (const dark of [false, true]) {
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      const page = await ownerBrowser.context.newPage();
      await page.setViewportSize({ width, height });
      await signIn(page, server.origin, owner, {
        beforeSignIn: () =>
          page.evaluate((mode) => localStorage.setItem('ostrelle-color-mode', mode), dark ? 'dark' : 'light'),
      });
      await page.goto(`${server.origin}/${organizationId}/app/my-day`);
      await myDay(page, organizationId);
      await look(page, `${dark ? 'dark' : 'light'}-${width}x${height}`, width);
      await page.close();
    }
  }
}

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  ownerBrowser = await launchBrowser();
  memberBrowser = await launchBrowser();
  owner = await account('org-owner', 'Olive Owner');
  ({ id: firstOrganizationId } = await createOrganization(owner, `E2E first ${Date.now()}`));
});
after(async () => {
  await ownerBrowser?.close();
  await memberBrowser?.close();
  await server?.close();
});

describe('organizations, members and invitations', { timeout: 300_000 }, () => {
  let ownerPage;
  let memberPage;

  it('creates a team with an icon from the team switcher and lands on its My Day', async () => {
    ownerPage = await signedInPage(ownerBrowser, server.origin, owner, `/${firstOrganizationId}/app/my-day`);
    const calls = recordOrganizationCalls(ownerPage);
    await ownerPage.locator('.organization-name-header').first().click();
    await ownerPage.locator('.organization-switch').getByRole('button', { name: 'Create' }).click();
    const settingsModal = ownerPage.getByTestId('organization-settings');
    await settingsModal.waitFor(WAIT);
    assert.equal(await ownerPage.getByTestId('archive-team').count(), 0, 'create mode has no archive button');
    await ownerPage.getByTestId('organization-name').fill('Orchard Team');
    await ownerPage.getByTestId('organization-timezone').selectOption('Asia/Tokyo');
    await ownerPage
      .getByTestId('organization-picture-input')
      .setInputFiles({ name: 'orchard.png', mimeType: 'image/png', buffer: PIXEL });
    await ownerPage.getByTestId('organization-picture-preview').waitFor(WAIT);
    await ownerPage.getByTestId('organization-settings-save').click();
    await ownerPage.waitForURL(
      (url) => /\/app\/my-day/.test(url.pathname) && !url.pathname.includes(firstOrganizationId),
      WAIT,
    );
    teamId = new URL(ownerPage.url()).pathname.split('/')[1];
    const { activeOrganization } = await initApp(owner, teamId);
    assert.equal(activeOrganization.id, teamId);
    assert.equal(activeOrganization.name, 'Orchard Team');
    assert.equal(activeOrganization.timezone, 'Asia/Tokyo');
    assert.match(activeOrganization.logoURL, new RegExp(`organizations%2F${teamId}%2ForganizationIcons%2F`));
    assert.deepEqual(activeOrganization.owners, [owner.uid]);
    const sent = calls.filter(
      (call) => call.type?.startsWith('ORGANIZATION_') && call.type !== 'ORGANIZATION_FETCH_ARCHIVED',
    );
    assert.deepEqual(
      sent.map((call) => call.type),
      ['ORGANIZATION_CREATE', 'ORGANIZATION_UPDATE'],
    );
    assert.equal(sent[1].organizationId, teamId);
    assert.equal(sent[1].attributes.logoURL, activeOrganization.logoURL);
  });

  it("shows the team's picture in the profile, and draws the initials of one without in the page", async () => {
    const outside = [];
    const local = new Set(['127.0.0.1', 'localhost', '[::1]']);
    // A page of its own beside the owner's, which stays where the next cases expect it; the sign-in is shared.
    const page = await ownerBrowser.context.newPage();
    page.on('request', (request) => {
      const { protocol, hostname } = new URL(request.url());
      if (/^https?:$/.test(protocol) && !local.has(hostname)) outside.push(request.url());
    });
    try {
      await page.goto(`${server.origin}/${firstOrganizationId}/app/me`);
      const plain = shown(page, 'me-team-settings');
      const initials = plain.getByTestId('organization-initials');
      await initials.waitFor(WAIT);
      assert.match((await initials.textContent()).trim(), /^\S{1,2}$/);
      assert.equal(await plain.locator('img').count(), 0);

      await page.goto(`${server.origin}/${teamId}/app/me`);
      const { activeOrganization } = await initApp(owner, teamId);
      const pictured = shown(page, 'me-team-settings').locator('img');
      await pictured.waitFor(WAIT);
      assert.equal(await pictured.getAttribute('src'), activeOrganization.logoURL);
    } finally {
      await page.close();
    }
    assert.deepEqual(outside, [], 'no request leaves this machine');
  });

  it('invites a second user, who signs up through the link, joins and is listed as a member', async () => {
    await openOrganizationModal(ownerPage, 'members');
    // The page's header may hold an Invite button of its own: the modal's counts.
    await ownerPage.locator('ion-modal:not(.overlay-hidden)').getByTestId('user-invite').click();
    const link = (await shown(ownerPage, 'invitation-link').textContent()).trim();
    assert.match(link, new RegExp(`/invitation\\?code=[^&]+&referrerId=${owner.uid}$`));
    assert.match(
      await ownerPage.getByTestId('user-invite-modal').textContent(),
      /Link will expire at: \w+ \d\d \d{4} \d\d:\d\d/,
    );
    invitationPath = pathOf(link);
    await closeModals(ownerPage);
    // The layout's own Invite offers an invitation the same way.
    await shown(ownerPage, 'layout-invite').click();
    await shown(ownerPage, 'invitation-link').waitFor(WAIT);
    await closeModals(ownerPage);

    memberPage = await memberBrowser.context.newPage();
    memberPage.on('pageerror', (error) => console.log('page error:', error.message));
    await memberPage.goto(`${server.origin}${invitationPath}`);
    await shown(memberPage, 'auth-page').waitFor(WAIT);
    await shown(memberPage, 'auth-footer').getByRole('link', { name: 'Sign up' }).click();
    await field(memberPage, 'name').fill(member.name);
    await field(memberPage, 'email').fill(member.email);
    await field(memberPage, 'password').fill(member.password);
    await shown(memberPage, 'auth-submit').click();
    await shown(memberPage, 'invitation-valid').waitFor(WAIT);
    assert.equal((await shown(memberPage, 'invitation-organization').textContent()).trim(), 'Orchard Team');
    assert.match(await shown(memberPage, 'invitation-referrer').textContent(), /Olive Owner/);
    await shown(memberPage, 'invitation-join').click();
    await myDay(memberPage, teamId);

    // No reload: the inviter's window regaining focus brings the new member in.
    await ownerPage.evaluate(() => window.dispatchEvent(new Event('focus')));
    await ownerPage.waitForFunction(
      (name) =>
        (window.__OSTRELLE_LOCAL__.dailyAppState().actual.collaborators ?? []).some((one) => one.displayName === name),
      member.name,
      WAIT,
    );
    await openOrganizationModal(ownerPage, 'members');
    const rows = ownerPage.getByTestId('team-member');
    await rows.filter({ hasText: member.name }).waitFor(WAIT);
    assert.deepEqual(
      (await rows.allTextContents()).map((text) => text.trim()),
      ['Mia Member', 'Olive Owner (Me)'],
    );
    await ownerPage.getByTestId('team-members-modal').locator('input').fill('Mia Mem');
    await ownerPage.waitForFunction(
      () => document.querySelectorAll('[data-testid="team-member"]').length === 1,
      null,
      WAIT,
    );
    assert.match(await rows.first().textContent(), /Mia Member/);
    await closeModals(ownerPage);
  });

  it('tells a failed invitation once', async () => {
    // The service refuses an invitation to a team the inviter is not in.
    await ownerPage.route(/\/dailyInvitation$/, (route) => {
      const body = route.request().postDataJSON();
      body.data.organizationId = 'no-such-team';
      return route.continue({ postData: JSON.stringify(body) });
    });
    await ownerPage.evaluate(() => {
      window.__toastsShown = 0;
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes) if (node.nodeName === 'ION-TOAST') window.__toastsShown += 1;
      }).observe(document.body, { childList: true, subtree: true });
    });
    await shown(ownerPage, 'layout-invite').click();
    await ownerPage
      .locator('ion-toast')
      .filter({ hasText: 'Something went wrong when creating the invitation. Please try again later.' })
      .first()
      .waitFor(WAIT);
    assert.equal(await ownerPage.evaluate(() => window.__toastsShown), 1);
    assert.equal(await ownerPage.getByTestId('invitation-link').count(), 0);
    await ownerPage.unroute(/\/dailyInvitation$/);
  });

  it('keeps the name, the icon and the team itself out of a member’s reach', async () => {
    const before = (await initApp(owner, teamId)).activeOrganization;
    await openOrganizationModal(memberPage, 'settings');
    await memberPage.getByTestId('organization-name').fill('Taken Over');
    await memberPage
      .getByTestId('organization-picture-input')
      .setInputFiles({ name: 'other.png', mimeType: 'image/png', buffer: PIXEL });
    await memberPage.getByTestId('organization-settings-save').click();
    await memberPage.locator('ion-toast').filter({ hasText: ICON_REFUSED }).waitFor(WAIT);
    // The refused update leaves the modal open with what was typed.
    await memberPage.getByTestId('organization-settings-save').filter({ hasText: 'Update' }).waitFor(WAIT);
    assert.equal(await memberPage.getByTestId('organization-name').inputValue(), 'Taken Over');
    // The refused archive has been answered and left no spinner, however many were shown.
    const archiveAnswered = memberPage.waitForResponse(
      (response) =>
        response.url().endsWith('/dailyOrganization') && /"archived"/.test(response.request().postData() ?? ''),
      WAIT,
    );
    await memberPage.getByTestId('archive-team').click();
    await archiveAnswered;
    await noLoadingOverlay(memberPage);

    const { idToken } = await signInWithPassword(member.email, member.password);
    const direct = { call: (name, data) => callable(idToken, name, data) };
    for (const attributes of [{ name: 'Taken Over' }, { archived: true }, { logoURL: 'image-2.png' }]) {
      await assert.rejects(
        direct.call('dailyOrganization', { type: 'ORGANIZATION_UPDATE', organizationId: teamId, attributes }),
        /permission-denied|PERMISSION_DENIED/,
      );
    }
    const afterwards = (await initApp(owner, teamId)).activeOrganization;
    assert.equal(afterwards.id, teamId, 'the team is not archived');
    assert.equal(afterwards.name, 'Orchard Team');
    assert.equal(afterwards.logoURL, before.logoURL);
    await closeModals(memberPage);
  });

  it('saves the owner’s changes, leaving out blank goals, and reloads the store', async () => {
    await ownerPage.goto(`${server.origin}/${teamId}/app/my-day`);
    await myDay(ownerPage, teamId);
    await openOrganizationModal(ownerPage, 'settings');
    const calls = recordOrganizationCalls(ownerPage);
    await ownerPage.getByTestId('organization-name').fill('Orchard Crew');
    await ownerPage.getByPlaceholder('e.g. To become the leading innovator').fill('Grow apples');
    await ownerPage.getByTestId('add-goal').click();
    await ownerPage.getByTestId('add-goal').click();
    await ownerPage.getByTestId('organization-goal').first().locator('input').fill('Plant 100 trees');
    await ownerPage.getByTestId('organization-settings-save').click();
    await ownerPage.locator('ion-modal.organization-settings-modal').waitFor({ state: 'detached', ...WAIT });
    const sent = calls.filter((call) => call.type !== 'PROFILE_UPDATE' && call.type !== 'ORGANIZATION_FETCH_ARCHIVED');
    assert.deepEqual(
      sent.map((call) => call.type),
      ['ORGANIZATION_UPDATE', 'ORGANIZATION_DAILY_UPDATE', 'INIT_APP'],
    );
    assert.equal(sent[2].setOrganizationId, teamId);
    const reply = await initApp(owner, teamId);
    assert.equal(reply.activeOrganization.name, 'Orchard Crew');
    const [current] = reply.organizationDailyAttributes.coreBehaviour;
    assert.equal(current.vision, 'Grow apples');
    assert.deepEqual(
      current.goals.map((goal) => goal.label),
      ['Plant 100 trees'],
    );
  });

  it('shows the team settings and the member list light and dark, wide and narrow', async () => {
    const folder = await screenshotFolder();
    await eachLook(teamId, async (page, name) => {
      await openOrganizationModal(page, 'settings');
      await page.locator('ion-modal.organization-settings-modal').waitFor({ state: 'visible', ...WAIT });
      await page.screenshot({ path: `${folder}/team-settings-${name}.png` });
      await closeModals(page);
      await openOrganizationModal(page, 'members');
      await page.getByTestId('team-member').filter({ hasText: member.name }).waitFor(WAIT);
      await page.screenshot({ path: `${folder}/team-members-${name}.png` });
      await page.locator('ion-modal:not(.overlay-hidden)').getByTestId('user-invite').click();
      await shown(page, 'invitation-link').waitFor(WAIT);
      await page.screenshot({ path: `${folder}/invitation-modal-${name}.png` });
    });
  });

  it('shows the invalid-invitation state for a made-up and for an expired code', async () => {
    const { invitations } = await owner.call('dailyInvitation', {
      type: 'INVITATION_CREATE',
      organizationId: teamId,
      force: false,
    });
    const expired = invitations.at(-1).code;
    execFileSync('sqlite3', [
      `${dataDir}/service.sqlite`,
      `UPDATE invitations SET expires_at = 1 WHERE code = '${expired}'`,
    ]);
    for (const code of ['made-up-code', expired]) {
      await memberPage.goto(`${server.origin}/invitation?code=${encodeURIComponent(code)}`);
      await shown(memberPage, 'invitation-expired').waitFor(WAIT);
      assert.equal(
        (await shown(memberPage, 'invitation-expired').textContent()).trim(),
        'Invitation code has expired.',
      );
      assert.equal(await memberPage.getByTestId('invitation-join').filter({ visible: true }).count(), 0);
      await shown(memberPage, 'invitation-create').waitFor(WAIT);
    }
    await shown(memberPage, 'invitation-create').click();
    await memberPage.getByTestId('organization-settings').waitFor(WAIT);
  });

  it('archives the team and sends the owner to another one', async () => {
    const appUrl = await ownerPage.evaluate(() => window.__OSTRELLE_CONFIG__.appUrl);
    await ownerPage.route(`${new URL(appUrl).origin}/**`, (route) =>
      route.fulfill({
        status: 302,
        headers: { location: `${server.origin}${new URL(route.request().url()).pathname}` },
      }),
    );
    await ownerPage.goto(`${server.origin}/${teamId}/app/my-day`);
    await myDay(ownerPage, teamId);
    await openOrganizationModal(ownerPage, 'settings');
    await ownerPage.getByTestId('archive-team').click();
    await myDay(ownerPage, firstOrganizationId);
    const { activeOrganization } = await initApp(owner, teamId);
    assert.equal(activeOrganization.id, firstOrganizationId);
    const { invitation } = await owner.call('dailyInvitation', {
      type: 'INVITATION_GET',
      code: new URL(`${server.origin}${invitationPath}`).searchParams.get('code'),
      referrerId: owner.uid,
    });
    assert.equal(invitation ?? null, null, 'an archived team’s code is no longer valid');
  });

  it('lists the archived team in the team settings and brings it back', async () => {
    const folder = await screenshotFolder();
    await eachLook(firstOrganizationId, async (page, name, width) => {
      await openOrganizationModal(page, 'settings');
      const row = page.getByTestId('archived-team').filter({ hasText: 'Orchard Crew' });
      await row.waitFor(WAIT);
      // A narrow window opens the settings as a sheet short of the top: up to the top, the row shows.
      if (width < 640) {
        await page.evaluate(() =>
          document.querySelector('ion-modal.organization-settings-modal').setCurrentBreakpoint(1),
        );
      }
      await row.scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${folder}/team-settings-archived-${name}.png` });
    });
    await ownerPage.goto(`${server.origin}/${firstOrganizationId}/app/my-day`);
    await myDay(ownerPage, firstOrganizationId);
    await openOrganizationModal(ownerPage, 'settings');
    await ownerPage
      .getByTestId('archived-team')
      .filter({ hasText: 'Orchard Crew' })
      .getByTestId('restore-team')
      .click();
    await myDay(ownerPage, teamId);
    assert.equal((await initApp(owner, teamId)).activeOrganization.id, teamId);
    await openOrganizationModal(ownerPage, 'settings');
    await ownerPage.getByTestId('organization-name').waitFor(WAIT);
    assert.equal(await ownerPage.getByTestId('archived-team').count(), 0, 'nothing is left to bring back');
    await closeModals(ownerPage);
  });

  it('walks through the three onboarding pages in order', async () => {
    const page = ownerPage;
    await page.goto(`${server.origin}/${firstOrganizationId}/app/onboarding`);
    await page.getByRole('heading', { name: 'How would you like to use Ostrelle?' }).waitFor(WAIT);
    assert.equal(await shown(page, 'onboarding-continue').isDisabled(), true);
    await shown(page, 'onboarding-integrate').click();
    await shown(page, 'onboarding-continue').click();
    await page.waitForURL(new RegExp(`/${firstOrganizationId}/app/onboarding/channels$`), WAIT);
    await shown(page, 'onboarding-channel-standup').click();
    await shown(page, 'onboarding-channel-general').click();
    assert.equal((await shown(page, 'onboarding-count').textContent()).trim(), '2 channels selected');
    await shown(page, 'onboarding-channels-continue').click();
    await page.waitForURL(new RegExp(`/${firstOrganizationId}/app/onboarding/ai-channels$`), WAIT);
    await shown(page, 'ai-channels').waitFor(WAIT);
    const stored = await page.evaluate(() => [
      localStorage.getItem('onboarding_setup_type'),
      localStorage.getItem('selected_default_channels'),
    ]);
    assert.deepEqual(stored, ['integrate', '["standup","general"]']);
  });
});
