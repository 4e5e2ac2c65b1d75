// The organization layout in Chromium against the local service: side navigation by width,
// the bare organization address, channel actions, and the service's own delete check.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { accountWithOrganization, callable, signUp } from './local-service.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR ?? join(tmpdir(), 'ostrelle-screenshots');
let server;
let browser;
let account;
let idToken;
let channelId;

async function signIn(email, password) {
  const url = `http://127.0.0.1:${(await import('./local-service.mjs')).settings.ports.auth}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  });
  return (await response.json()).idToken;
}

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  account = await accountWithOrganization('layout');
  idToken = await signIn(account.email, account.password);
  const saved = await callable(idToken, 'labels', {
    actionType: 'UPSERT_LABEL',
    label: {
      name: 'Design',
      organizationId: account.organizationId,
      visibility: 'organization',
      members: [account.uid],
    },
  });
  channelId = saved.id;
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The router keeps earlier pages in the document; look only at the newest shown one.
const shown = (page, selector) => page.locator(selector).filter({ visible: true }).last();

// A page of the given size, signed in, on the organization's My Day.
async function signedInPage(width, height = 800) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.__OSTRELLE_LOCAL__, null, { timeout: 20_000 });
  if (!page.url().includes('/app/')) {
    await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), account);
    await page.goto(`${server.origin}/${account.organizationId}/app/my-day`);
  }
  await page.waitForURL(`**/${account.organizationId}/app/my-day**`, { timeout: 20_000 });
  return page;
}

describe('organization layout', { timeout: 120_000 }, () => {
  it('the bare organization address forwards to My Day; at 769 px the navigation stays after choosing a channel', async () => {
    const page = await signedInPage(769);
    await page.goto(`${server.origin}/${account.organizationId}/app`);
    await page.waitForURL(`**/${account.organizationId}/app/my-day`, { timeout: 20_000 });
    const nav = shown(page, '.navigation-chats');
    await nav.waitFor({ timeout: 10_000 });
    await shown(page, `.navigation-chats-label[data-label-id="${channelId}"]`).click();
    await page.waitForURL(`**/app/my-day/${channelId}`);
    assert.equal(await nav.isVisible(), true);
    for (const text of ['Notes', 'Meeting notes', 'Inbox', 'Tasks', 'Settings', 'Team channels', 'New']) {
      assert.ok(await nav.getByText(text, { exact: true }).first().isVisible(), text);
    }
    await page.close();
  });

  it('at 768 px the navigation starts hidden and the menu button shows it', async () => {
    const page = await signedInPage(768);
    await shown(page, '#main').waitFor();
    assert.equal(await page.locator('.navigation-chats').filter({ visible: true }).count(), 0);
    await shown(page, '.menu-button').dispatchEvent('click');
    await shown(page, '.navigation-chats').waitFor({ timeout: 5_000 });
    await page.close();
  });

  it('"Delete Label" is not offered for the daily-update channel, but is for an own channel', async () => {
    const page = await signedInPage(1200);
    const daily = shown(page, '.navigation-chats-label[data-label-id="daily-update"]');
    await daily.hover();
    await daily.locator('.label-action-trigger').click();
    const menu = daily.locator('.label-action-menu');
    await menu.getByText('No actions available').waitFor();
    assert.equal(await menu.getByText('Delete Label').count(), 0);
    const own = shown(page, `.navigation-chats-label[data-label-id="${channelId}"]`);
    await own.locator('.label-action-trigger').dispatchEvent('click');
    await own.getByText('Delete Label').waitFor();
    await own.getByText('Delete Label').dispatchEvent('click');
    await page.getByText('Are you sure you want to delete Design?').waitFor();
    await page.getByText('This action cannot be undone.').waitFor();
    await page.locator('.alert-dialog-cancel').click();
    await page.close();
  });

  it('deleting a channel reports through the bottom-right toaster: refused, then done', async () => {
    // An organization-wide channel of a colleague, which its owner deletes while the page still lists it.
    const { invitations } = await callable(idToken, 'dailyInvitation', {
      type: 'INVITATION_CREATE',
      organizationId: account.organizationId,
      force: false,
    });
    const colleague = await signUp(`colleague-${Date.now()}@ostrelle.test`, 'local-e2e-password');
    await callable(colleague.idToken, 'dailyInvitation', { type: 'INVITATION_ACCEPT', code: invitations.at(-1).code });
    const foreign = await callable(colleague.idToken, 'labels', {
      actionType: 'UPSERT_LABEL',
      label: {
        name: 'Theirs',
        organizationId: account.organizationId,
        visibility: 'organization',
        members: [colleague.localId],
      },
    });
    const doomed = await callable(idToken, 'labels', {
      actionType: 'UPSERT_LABEL',
      label: {
        name: 'Doomed',
        organizationId: account.organizationId,
        visibility: 'organization',
        members: [account.uid],
      },
    });
    const page = await signedInPage(1200);
    const toaster = page.locator('.stacked-toaster');
    const remove = async (id, name) => {
      const row = shown(page, `.navigation-chats-label[data-label-id="${id}"]`);
      await row.locator('.label-action-trigger').dispatchEvent('click');
      await row.getByText('Delete Label').dispatchEvent('click');
      await page.getByText(`Are you sure you want to delete ${name}?`).waitFor();
      await page.locator('.alert-dialog-confirm').click();
    };

    await shown(page, `.navigation-chats-label[data-label-id="${foreign.id}"]`).waitFor();
    await callable(colleague.idToken, 'labels', {
      actionType: 'DELETE_LABEL',
      uid: colleague.localId,
      labelId: foreign.id,
    });
    await remove(foreign.id, 'Theirs');
    await toaster
      .locator('.stacked-toast[data-kind="error"]', { hasText: 'Error deleting label' })
      .waitFor({ timeout: 10_000 });
    assert.equal(await toaster.locator('.stacked-toast').count(), 1, 'the loading toast became the error toast');
    assert.equal(await shown(page, `.navigation-chats-label[data-label-id="${foreign.id}"]`).count(), 1);

    await page.goto(`${server.origin}/${account.organizationId}/app/my-day/${doomed.id}`);
    await remove(doomed.id, 'Doomed');
    await toaster
      .locator('.stacked-toast[data-kind="success"]', { hasText: 'Label deleted' })
      .waitFor({ timeout: 10_000 });
    await page.waitForURL(`**/${account.organizationId}/app/my-day`, { timeout: 10_000 });
    assert.equal(await page.locator(`.navigation-chats-label[data-label-id="${doomed.id}"]`).count(), 0);
    // Drawn in the bottom-right corner with the dark token behind the kimberly text.
    const box = await toaster.locator('.stacked-toast').last().boundingBox();
    const viewport = page.viewportSize();
    assert.ok(
      box.x + box.width > viewport.width - 40 && box.y + box.height > viewport.height - 40,
      JSON.stringify(box),
    );
    const colours = await toaster
      .locator('.stacked-toast')
      .last()
      .evaluate((el) => {
        const style = getComputedStyle(el);
        const root = getComputedStyle(document.documentElement);
        const token = (name) => `rgb(${root.getPropertyValue(name).trim().split(/\s+/).join(', ')})`;
        return {
          drawn: [style.backgroundColor, style.color, style.borderTopColor],
          tokens: [token('--color-dark'), token('--color-kimberly'), token('--color-steam')],
        };
      });
    assert.deepEqual(colours.drawn, colours.tokens);
    await page.close();
  });

  it('screenshots in light and dark at desktop and phone sizes', async () => {
    mkdirSync(shots, { recursive: true });
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      for (const mode of ['light', 'dark']) {
        const page = await signedInPage(width, height);
        await page.evaluate((m) => localStorage.setItem('ostrelle-color-mode', m), mode);
        await page.reload();
        await shown(page, '#main').waitFor();
        assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), mode === 'dark');
        await page.screenshot({ path: join(shots, `layout-${width}x${height}-${mode}.png`) });
        await page.close();
      }
    }
  });
});

describe('channel delete on the service', { timeout: 60_000 }, () => {
  it('refuses a member outside a private channel, even called directly and after trying to join it', async () => {
    const { invitations } = await callable(idToken, 'dailyInvitation', {
      type: 'INVITATION_CREATE',
      organizationId: account.organizationId,
      force: false,
    });
    const guest = await signUp(`guest-${Date.now()}@ostrelle.test`, 'local-e2e-password');
    await callable(guest.idToken, 'dailyInvitation', { type: 'INVITATION_ACCEPT', code: invitations.at(-1).code });
    const closed = await callable(idToken, 'labels', {
      actionType: 'UPSERT_LABEL',
      label: { name: 'Closed', organizationId: account.organizationId, visibility: 'private', members: [account.uid] },
    });
    await assert.rejects(
      callable(guest.idToken, 'labels', {
        actionType: 'UPSERT_LABEL',
        label: { id: closed.id, members: [account.uid, guest.localId] },
      }),
      /PERMISSION_DENIED/,
    );
    await assert.rejects(
      callable(guest.idToken, 'labels', { actionType: 'DELETE_LABEL', uid: guest.localId, labelId: closed.id }),
      /PERMISSION_DENIED/,
    );
    const reply = await callable(idToken, 'dailyInit', {
      type: 'INIT_APP',
      setOrganizationId: account.organizationId,
      appName: 'ostrelle',
    });
    assert.deepEqual(
      reply.labels.find((label) => label.id === closed.id)?.members,
      [account.uid],
      'the channel is still there, unchanged',
    );
  });
});
