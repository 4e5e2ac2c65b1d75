// The profile page in the built page against the local service, with two users: the owner changes
// name, role, about-me and photo and sees them after a reload, exports the team as Markdown with
// its own entry and without the member's private one, and asks for account deletion and withdraws it.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, joinOrganization, requireServer, signedInPage } from './local-service.mjs';
import { noLoadingOverlay, screenshotSet, shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
// A one-pixel PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

let server;
let browser;
let owner;
let member;
let organizationId;
const stamp = Date.now();
const sharedTitle = `Harbour plan ${stamp}`;
const privateTitle = `Secret diary ${stamp}`;

const note = (user, title, permissions) =>
  user.call('dailyCreate', {
    id: null,
    organizationId,
    title,
    content: JSON.stringify({
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text: title }] }],
    }),
    attributes: { label: 'notes', daily: { type: 'note' } },
    permissions,
  });

const profileOf = async (user) =>
  (await user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' }))
    .dailyProfile;

async function prompt(page, opener, value) {
  await (await shown(page, `[data-testid="${opener}"]`)).click();
  const alert = page.locator('ion-alert');
  await alert.locator('input').fill(value);
  await alert.getByRole('button', { name: 'Save' }).click();
  await alert.waitFor({ state: 'detached', ...WAIT });
}

async function settled(page) {
  await noLoadingOverlay(page);
}

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('profile-owner', 'Olive Owner');
  member = await account('profile-member', 'Milo Member');
  ({ id: organizationId } = await createOrganization(owner, `Profile team ${stamp}`));
  await joinOrganization(owner, member, organizationId);
  await note(owner, sharedTitle, 'organization');
  await note(member, privateTitle, 'private');
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('profile page', { timeout: 300_000 }, () => {
  it('changes name, role, about-me and photo, and shows them after a reload', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/me`);
    const name = await shown(page, '[data-testid="me-name"]');
    assert.equal((await name.textContent()).trim(), 'Olive Owner');

    await prompt(page, 'me-name', 'Olivia Stone');
    await settled(page);
    await prompt(page, 'me-role', 'Harbour master');
    await settled(page);
    // An empty name changes nothing.
    await prompt(page, 'me-name', '   ');

    await (await shown(page, '[data-testid="me-about"]')).click();
    await page.locator('ion-modal [data-testid="me-about-input"]').fill('I keep the boats afloat.');
    await page.locator('ion-modal [data-testid="me-about-save"]').click();
    await page.locator('ion-modal [data-testid="me-about-input"]').waitFor({ state: 'hidden', ...WAIT });
    await settled(page);

    await page.locator('[data-testid="me-photo-input"]').last().setInputFiles({
      name: 'me.png',
      mimeType: 'image/png',
      buffer: PIXEL,
    });
    await (await shown(page, '[data-testid="me-photo-image"]')).waitFor(WAIT);

    const profile = await profileOf(owner);
    assert.equal(profile.displayName, 'Olivia Stone');
    assert.equal(profile.role, 'Harbour master');
    assert.equal(profile.aboutMe, 'I keep the boats afloat.');
    assert.match(profile.photoURL, /^https?:\/\//);

    await page.reload();
    assert.equal((await (await shown(page, '[data-testid="me-name"]')).textContent()).trim(), 'Olivia Stone');
    assert.equal((await (await shown(page, '[data-testid="me-role"]')).textContent()).trim(), 'Harbour master');
    assert.equal(
      (await (await shown(page, '[data-testid="me-about-text"]')).textContent()).trim(),
      'I keep the boats afloat.',
    );
    assert.equal(await (await shown(page, '[data-testid="me-photo-image"]')).getAttribute('src'), profile.photoURL);
    await page.close();
  });

  it('exports the team as Markdown with a shared entry and without a private entry of another member', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/me`);
    await (await shown(page, '[data-testid="me-snapshot"]')).click();
    const modal = page.getByTestId('me-snapshot-modal');
    await modal.getByTestId('me-snapshot-generate').click();
    const result = modal.getByTestId('me-snapshot-result');
    await result.getByText(sharedTitle).first().waitFor(WAIT);
    const text = await result.textContent();
    assert.ok(text.includes('Milo Member'), 'the members are listed');
    assert.ok(!text.includes(privateTitle), 'a private entry of another member is left out');

    // A new snapshot returns to the options, which keep their values after the modal closes.
    await modal.getByTestId('me-snapshot-again').click();
    await modal.getByTestId('me-snapshot-daysRange').locator('input').fill('14');
    await page.locator('ion-modal').getByTestId('me-snapshot-close').click();
    await modal.waitFor({ state: 'hidden', ...WAIT });
    await (await shown(page, '[data-testid="me-snapshot"]')).click();
    assert.equal(await modal.getByTestId('me-snapshot-daysRange').locator('input').inputValue(), '14');
    await page.close();
  });

  it('says why the export sends nothing for a number out of range, and shows a refusal', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/me`);
    const sent = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/dailyInit') && request.postData()?.includes('MARKDOWN_SNAPSHOT')) sent.push(request);
    });
    await (await shown(page, '[data-testid="me-snapshot"]')).click();
    const modal = page.getByTestId('me-snapshot-modal');
    const days = modal.getByTestId('me-snapshot-daysRange').locator('input');
    const chats = modal.getByTestId('me-snapshot-maxAIChats').locator('input');
    assert.deepEqual(await days.evaluate((input) => [input.min, input.max, input.step]), ['1', '365', '1']);
    assert.deepEqual(await chats.evaluate((input) => [input.min, input.max, input.step]), ['0', '50', '1']);
    const error = modal.getByTestId('me-snapshot-error');
    for (const [input, value, message] of [
      [days, '400', 'Days Range must be a whole number from 1 to 365.'],
      [days, '0', 'Days Range must be a whole number from 1 to 365.'],
      [days, '', 'Days Range must be a whole number from 1 to 365.'],
      [chats, '2.5', 'Max AI Chats must be a whole number from 0 to 50.'],
      [chats, '51', 'Max AI Chats must be a whole number from 0 to 50.'],
    ]) {
      await days.fill('7');
      await chats.fill('5');
      await input.fill(value);
      await modal.getByTestId('me-snapshot-generate').click();
      await error.filter({ hasText: message }).waitFor(WAIT);
    }
    assert.equal(sent.length, 0, 'nothing is sent for a number out of range');
    await chats.fill('5');
    await error.waitFor({ state: 'detached', ...WAIT });

    // The service holds the same bounds: what it refuses is shown, and the options stay.
    await page.route(/\/dailyInit$/, (route) => {
      const body = route.request().postDataJSON();
      if (body?.data?.type !== 'MARKDOWN_SNAPSHOT') return route.continue();
      body.data.options.daysRange = 999;
      return route.continue({ postData: JSON.stringify(body) });
    });
    await days.fill('30');
    await modal.getByTestId('me-snapshot-generate').click();
    await error.filter({ hasText: 'options.daysRange must be a whole number from 1 to 365' }).waitFor(WAIT);
    assert.equal(await modal.getByTestId('me-snapshot-options').count(), 1);
    assert.equal(sent.length, 1);
    await page.close();
  });

  it('opens the settings sheet, the team settings and the member list, and logs out', async () => {
    const page = await signedInPage(browser, server.origin, member, `/${organizationId}/app/me`);
    await (await shown(page, '[data-testid="me-my-settings"]')).click();
    const settingsSheet = page.getByTestId('me-settings');
    await settingsSheet.getByTestId('me-setting-mood').click();
    await page.waitForFunction(
      () => JSON.parse(localStorage.getItem('halvorn-user-settings') ?? '{}').mood === true,
      null,
      WAIT,
    );
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('halvorn-user-settings'))), {
      mood: true,
      hours: false,
      tasks: true,
    });
    await page.keyboard.press('Escape');
    await settingsSheet.waitFor({ state: 'hidden', ...WAIT });

    await (await shown(page, '[data-testid="me-team-members"]')).click();
    const members = page.getByTestId('team-members-modal');
    await members.getByText('Olivia Stone').first().waitFor(WAIT);
    await page.keyboard.press('Escape');
    await members.waitFor({ state: 'detached', ...WAIT });
    await (await shown(page, '[data-testid="me-team-settings"]')).click();
    await page.getByTestId('organization-settings').waitFor(WAIT);
    await page.keyboard.press('Escape');
    await page.getByTestId('organization-settings').waitFor({ state: 'detached', ...WAIT });

    await (await shown(page, '[data-testid="me-logout"]')).click();
    await page.waitForURL(`${server.origin}/`, WAIT);
    // Signed out: the profile is out of reach.
    await page.goto(`${server.origin}/${organizationId}/app/me`);
    await page.waitForURL((url) => !url.pathname.includes('/app/'), WAIT);
    await page.close();
  });

  it('asks for account deletion and withdraws the request', async () => {
    const page = await signedInPage(browser, server.origin, member, `/${organizationId}/app/me`);
    await (await shown(page, '[data-testid="me-delete"]')).click();
    const modal = page.locator('ion-modal');
    const action = modal.getByTestId('me-delete-action');
    await settled(page);
    assert.equal((await action.textContent()).trim(), 'Delete account');
    await modal.getByTestId('me-delete-feedback').fill('Moving on');
    await action.click();
    const scheduled = modal.getByTestId('me-delete-scheduled');
    await scheduled.waitFor(WAIT);
    const due = new Date(Date.now() + 30 * 86_400_000);
    assert.ok((await scheduled.textContent()).includes(String(due.getFullYear())));
    assert.equal((await action.textContent()).trim(), 'Cancel request');
    assert.ok((await member.call('dailyUser', { type: 'DELETE_USER_STATUS' })).doc, 'the request is pending');

    await settled(page);
    await action.click();
    await modal.getByTestId('me-delete-feedback').waitFor(WAIT);
    assert.equal((await action.textContent()).trim(), 'Delete account');
    assert.equal((await member.call('dailyUser', { type: 'DELETE_USER_STATUS' })).doc ?? null, null);
    await page.close();
  });

  it('screenshots', { skip: !shots }, async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/me`);
    await screenshotSet(page, server.origin, `${shots}/profile`, [
      ['profile', `/${organizationId}/app/me`, '[data-testid="me-profile"]'],
    ]);
    // The last set leaves the page narrow and dark: the export's result and the settings sheet there.
    await (await shown(page, '[data-testid="me-snapshot"]')).click();
    await page.getByTestId('me-snapshot-generate').click();
    await page.getByTestId('me-snapshot-result').getByText(sharedTitle).first().waitFor(WAIT);
    await page.screenshot({ path: `${shots}/profile/snapshot-390x844-dark.png` });
    await page.locator('ion-modal').getByTestId('me-snapshot-close').click();
    await page.getByTestId('me-snapshot-modal').waitFor({ state: 'hidden', ...WAIT });
    // The sheet slides in on a phone width; the picture waits for it to stand.
    await page.evaluate(() => {
      window.settingsPresented = new Promise((resolve) =>
        document.addEventListener('ionModalDidPresent', resolve, { once: true }),
      );
    });
    await (await shown(page, '[data-testid="me-my-settings"]')).click();
    await page.evaluate(() => window.settingsPresented);
    await page.screenshot({ path: `${shots}/profile/settings-390x844-dark.png` });
    await page.close();
  });
});
