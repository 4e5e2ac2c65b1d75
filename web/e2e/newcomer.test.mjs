// A newcomer's first steps against the local service: a user without a team joins one by a pasted
// invitation link or code, or signs out, from the organizations page; that page and the invitation
// page start below the desktop title bar and follow the colour mode; the onboarding creates the
// channels chosen and shows the local AI's suggestions for a role.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, requireServer, signIn } from './local-service.mjs';
import { shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const folder =
  process.env.OSTRELLE_SCREENSHOT_DIR ?? fileURLToPath(new URL('../../build/screenshots/newcomer/', import.meta.url));
const WAIT = { timeout: 20_000 };
const DESKTOP = () => {
  window.__OSTRELLE_DESKTOP__ = true;
};

let server;
let browser;
let owner;
let team;

const invite = async () => {
  const { invitations } = await owner.call('dailyInvitation', {
    type: 'INVITATION_CREATE',
    organizationId: team.id,
    force: false,
  });
  return invitations.at(-1).code;
};

async function newcomerPage(user, { desktop = false, mode = 'dark', viewport } = {}) {
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  if (viewport) await page.setViewportSize(viewport);
  if (desktop) await page.addInitScript(DESKTOP);
  await signIn(page, server.origin, user, {
    beforeSignIn: () => page.evaluate((value) => localStorage.setItem('ostrelle-color-mode', value), mode),
  });
  return page;
}

// Where the page's header starts, and the colour behind its content.
const pageLayout = (page, testId) =>
  page.evaluate((id) => {
    const root = document.querySelector(`[data-testid="${id}"]`).closest('.ion-page');
    const content = root.querySelector('ion-content');
    const background = content.shadowRoot?.querySelector('#background-content') ?? content;
    return {
      headerTop: root.querySelector('ion-header').getBoundingClientRect().top,
      background: getComputedStyle(background).backgroundColor,
    };
  }, testId);

// Once the side navigation has finished sliding after a resize, so a picture shows where it stays;
// an endless animation (a pulse) never ends and does not count.
const settled = (page) =>
  page.waitForFunction(
    () => document.getAnimations().every((animation) => animation.effect?.getComputedTiming().iterations === Infinity),
    null,
    WAIT,
  );

const channelNames = async (user, organizationId) => {
  const reply = await user.call('dailyInit', {
    type: 'INIT_APP',
    setOrganizationId: organizationId,
    appName: 'ostrelle',
  });
  return (reply.labels ?? []).map((label) => label.name);
};

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('newcomer-owner', 'Nora Owner');
  team = await createOrganization(owner, `Newcomer team ${Date.now()}`);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('a newcomer without a team', { timeout: 300_000 }, () => {
  for (const [what, text] of [
    [
      'the whole invitation link',
      async () => `http://127.0.0.1:4173/invitation?code=${await invite()}&referrerId=${owner.uid}`,
    ],
    ['the bare code', invite],
  ]) {
    it(`joins by pasting ${what} on the organizations page`, async () => {
      const user = await account('newcomer', 'Nat Newcomer');
      const page = await newcomerPage(user);
      await page.goto(`${server.origin}/organizations`);
      const join = await shown(page, '[data-testid="organization-join"]');
      await join.locator('input').fill(await text());
      await join.getByRole('button', { name: 'Join' }).click();
      await (await shown(page, '[data-testid="invitation-valid"]')).waitFor(WAIT);
      await (await shown(page, '[data-testid="invitation-join"]')).click();
      await page.waitForURL(new RegExp(`/${team.id}/app/my-day`), WAIT);
      await page.close();
    });
  }

  it('is told when the pasted text is neither a link nor a code', async () => {
    const user = await account('newcomer-typo');
    const page = await newcomerPage(user);
    await page.goto(`${server.origin}/organizations`);
    const join = await shown(page, '[data-testid="organization-join"]');
    await join.locator('input').fill('join my team please');
    await join.getByRole('button', { name: 'Join' }).click();
    await page.locator('ion-toast').filter({ hasText: 'Please paste an invitation link or code.' }).waitFor(WAIT);
    assert.match(page.url(), /\/organizations$/);
    await page.close();
  });

  it('signs out from the organizations page', async () => {
    const user = await account('newcomer-leaves');
    const page = await newcomerPage(user);
    await page.goto(`${server.origin}/organizations`);
    await (await shown(page, '[data-testid="organizations-sign-out"]')).click();
    await (await shown(page, '[data-testid="auth-page"]')).waitFor(WAIT);
    await page.goto(`${server.origin}/organizations`);
    await page.waitForURL(/\/auth$/, WAIT);
    await page.close();
  });

  it('sees the organizations and invitation pages below the title bar, in the colour mode chosen', async () => {
    const user = await account('newcomer-desktop');
    const code = await invite();
    for (const mode of ['light', 'dark']) {
      const page = await newcomerPage(user, { desktop: true, mode });
      for (const [path, testId] of [
        ['/organizations', 'organizations-page'],
        [`/invitation?code=${code}`, 'invitation-page'],
      ]) {
        await page.goto(`${server.origin}${path}`);
        await shown(page, `[data-testid="${testId}"]`);
        const layout = await pageLayout(page, testId);
        assert.ok(layout.headerTop >= 40, `${path}: the header starts at ${layout.headerTop} px, under the title bar`);
        const [r, g, b] = layout.background.match(/\d+/g).map(Number);
        const bright = (r + g + b) / 3 > 128;
        assert.equal(bright, mode === 'light', `${path} in ${mode} mode has the background ${layout.background}`);
      }
      await page.close();
    }
  });

  it('screenshots the organizations and invitation pages light and dark, wide and narrow', async () => {
    await mkdir(folder, { recursive: true });
    const user = await account('newcomer-shots');
    const code = await invite();
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      for (const mode of ['light', 'dark']) {
        const page = await newcomerPage(user, { desktop: true, mode, viewport: { width, height } });
        for (const [name, path, testId] of [
          ['organizations', '/organizations', 'organizations-page'],
          ['invitation', `/invitation?code=${code}`, 'invitation-valid'],
        ]) {
          await page.goto(`${server.origin}${path}`);
          await shown(page, `[data-testid="${testId}"]`);
          await page.locator('ion-loading').waitFor({ state: 'detached', ...WAIT });
          await page.screenshot({ path: `${folder}/${name}-${width}x${height}-${mode}.png` });
        }
        await page.close();
      }
    }
  });
});

describe('the onboarding for a new team', { timeout: 300_000 }, () => {
  it('creates the channels chosen and shows suggestions for the role', async () => {
    const user = await account('onboarding', 'Otto Onboard');
    const { id } = await createOrganization(user, `Onboarding team ${Date.now()}`);
    const page = await newcomerPage(user, { mode: 'light' });
    await page.goto(`${server.origin}/${id}/app/onboarding/channels`);
    await (await shown(page, '[data-testid="onboarding-channels"]')).waitFor(WAIT);
    // The back button sits before the title, not on it.
    const overlap = await page.evaluate(() => {
      const header = [...document.querySelectorAll('ion-header')].find((node) => node.checkVisibility());
      const back = header.querySelector('[data-testid="onboarding-back"]').getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(header.querySelector('ion-title'));
      const title = range.getBoundingClientRect();
      return { backRight: back.right, titleLeft: title.left };
    });
    assert.ok(overlap.backRight <= overlap.titleLeft, JSON.stringify(overlap));
    await (await shown(page, '[data-testid="onboarding-channel-standup"]')).click();
    await (await shown(page, '[data-testid="onboarding-channel-general"]')).click();
    await (await shown(page, '[data-testid="onboarding-channels-continue"]')).click();
    await page.waitForURL(new RegExp(`/${id}/app/onboarding/ai-channels$`), WAIT);
    const names = await channelNames(user, id);
    for (const name of ['Daily Standup', 'General']) assert.ok(names.includes(name), `${name} in ${names}`);

    const input = await shown(page, '[data-testid="ai-channels-input"]');
    await input.fill("I'm a product manager working on digital products");
    // The Submit of the page shown: a copy the router still keeps has one too, left disabled.
    await input
      .locator('xpath=ancestor::*[contains(concat(" ", @class, " "), " ion-page ")][1]')
      .getByRole('button', { name: 'Submit' })
      .click();
    await page.getByTestId('ai-channels-category').first().waitFor(WAIT);
    assert.ok(await page.getByText('Based on your role, here are some suggested labels and templates:').isVisible());
    assert.equal(await page.getByTestId('ai-channels-none').count(), 0);
    await mkdir(folder, { recursive: true });
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await page.screenshot({ path: `${folder}/onboarding-ai-${width}x${height}-light.png` });
    }
    // Dark as the colour mode's switch sets it (the root's classes), without a reload that would drop
    // the suggestions.
    await page.evaluate(() => {
      const root = document.documentElement;
      root.classList.replace('light-mode', 'dark-mode');
      root.classList.add('dark', 'ion-palette-dark');
    });
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await page.screenshot({ path: `${folder}/onboarding-ai-${width}x${height}-dark.png` });
    }
    await page.close();
  });
});

describe('a team with seven channels', { timeout: 300_000 }, () => {
  let user;
  before(async () => {
    user = await account('seven-channels', 'Sam Seven');
    user.organizationId = (await createOrganization(user, `Seven channels ${Date.now()}`)).id;
    for (const name of ['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo', 'Foxtrot', 'Golf']) {
      await user.call('labels', {
        actionType: 'UPSERT_LABEL',
        label: { name, organizationId: user.organizationId, visibility: 'organization', members: [user.uid] },
      });
    }
  });

  it('scrolls the side navigation until its last channel is clear of the floating buttons', async () => {
    for (const viewport of [
      { width: 1200, height: 700 },
      { width: 390, height: 844 },
    ]) {
      const page = await newcomerPage(user, { desktop: true, mode: 'light', viewport });
      await page.goto(`${server.origin}/${user.organizationId}/app/my-day`);
      // A narrow window starts with the navigation hidden.
      if (viewport.width < 769) await page.getByRole('button', { name: 'Show navigation' }).click();
      const nav = await shown(page, 'nav.navigation-chats');
      await nav.getByText('Golf').waitFor(WAIT);
      const placed = await page.evaluate(() => {
        const navigation = document.querySelector('nav.navigation-chats');
        navigation.scrollTop = navigation.scrollHeight;
        const last = [...navigation.querySelectorAll('.navigation-chats-label')].at(-1).getBoundingClientRect();
        const buttons = ['.menu-button', '.invite-button'].map((css) =>
          document.querySelector(css).getBoundingClientRect(),
        );
        return { lastBottom: last.bottom, buttonsTop: Math.min(...buttons.map((box) => box.top)) };
      });
      assert.ok(placed.lastBottom <= placed.buttonsTop, `${viewport.width}: ${JSON.stringify(placed)}`);
      await page.close();
    }
  });

  it('screenshots the side navigation, team settings, streaks, My Settings and account deletion', async () => {
    await mkdir(folder, { recursive: true });
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      for (const mode of ['light', 'dark']) {
        const name = `${width}x${height}-${mode}`;
        const page = await newcomerPage(user, { desktop: true, mode, viewport: { width, height } });
        await page.goto(`${server.origin}/${user.organizationId}/app/my-day`);
        if (width < 769) await page.getByRole('button', { name: 'Show navigation' }).click();
        await (await shown(page, 'nav.navigation-chats')).getByText('Golf').waitFor(WAIT);
        await page.evaluate(() => {
          const navigation = document.querySelector('nav.navigation-chats');
          navigation.scrollTop = navigation.scrollHeight;
        });
        await page.screenshot({ path: `${folder}/navigation-${name}.png` });
        if (width < 640) await page.getByRole('button', { name: 'Hide navigation' }).click();
        await (await shown(page, '[data-testid="streak-button"]')).click();
        await page.getByTestId('activity-close').waitFor(WAIT);
        await page.screenshot({ path: `${folder}/streaks-${name}.png` });
        await page.getByTestId('activity-close').click();
        await page.getByTestId('activity-close').waitFor({ state: 'detached', ...WAIT });
        await page.waitForFunction(() => window.__OSTRELLE_ORGANIZATION__ !== undefined, null, WAIT);
        await page.evaluate(() => window.__OSTRELLE_ORGANIZATION__.openSettings('update'));
        await page.getByTestId('organization-timezone').waitFor(WAIT);
        await page.screenshot({ path: `${folder}/team-settings-${name}.png` });
        await page.evaluate(() =>
          Promise.all([...document.querySelectorAll('ion-modal')].map((modal) => modal.dismiss())),
        );
        await page.goto(`${server.origin}/${user.organizationId}/app/me`);
        await (await shown(page, '[data-testid="me-my-settings"]')).click();
        await page.getByTestId('me-settings-close').waitFor(WAIT);
        await page.screenshot({ path: `${folder}/my-settings-${name}.png` });
        await page.getByTestId('me-settings-close').click();
        await page
          .locator('ion-modal:not(.overlay-hidden)')
          .waitFor({ state: 'detached', ...WAIT })
          .catch(() => undefined);
        await (await shown(page, '[data-testid="me-delete"]')).click();
        await page.getByTestId('me-delete-action').waitFor(WAIT);
        await page.screenshot({ path: `${folder}/account-deletion-${name}.png` });
        await page.close();
      }
    }
  });
});
