// The inbox and the streaks in the built page against the local service, with two members of one
// organization: the second comments on and reacts to the first one's entry; the first finds both in
// the inbox and the bell, and each opens the entry. Three daily updates on consecutive days make a
// streak of three.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, joinOrganization, signedInPage } from './local-service.mjs';
import { screenshotSet, shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const DAY_MS = 86_400_000;

let server;
let browser;
let author;
let member;
let organizationId;
let entryId;

const paragraph = (text) => ({ type: 'paragraph', content: [{ type: 'text', text }] });

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  author = await account('inbox-author', 'Ada Inbox');
  member = await account('inbox-member', 'Ben Inbox');
  ({ id: organizationId } = await createOrganization(author, 'Inbox team'));
  await joinOrganization(author, member, organizationId);
  ({
    widget: { id: entryId },
  } = await author.call('dailyCreate', {
    id: null,
    organizationId,
    title: 'Release notes',
    content: JSON.stringify({ type: 'doc', content: [paragraph('The release went out on time.')] }),
    attributes: { label: '__uncategorized', daily: { type: 'note' } },
    permissions: 'organization',
  }));
  await member.call('dailyReactions', {
    actionType: 'ADD_COMMENT',
    newComment: {
      resourceId: entryId,
      resourceType: 'widget',
      comment: { type: 'doc', content: [paragraph('Nice one!')] },
      ownerId: member.uid,
      parentId: null,
    },
  });
  await member.call('dailyReactions', {
    actionType: 'ADD_REACTION',
    reaction: { resourceId: entryId, resourceType: 'widget', type: 'emoji', value: '👍' },
  });
  // Three daily updates, one a day up to now.
  const now = Date.now();
  for (let day = 0; day < 3; day += 1) {
    await author.call('dailyCreate', {
      id: null,
      organizationId,
      title: `Update ${day}`,
      content: JSON.stringify({ type: 'doc', content: [paragraph(`Worked on day ${day}`)] }),
      attributes: { label: 'daily-update', daily: { type: 'today' } },
      permissions: 'organization',
      createdAt: new Date(now - day * DAY_MS - 60_000).toISOString(),
    });
  }
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const row = (scope, text) => scope.getByTestId('notification-single').filter({ hasText: text });

describe('inbox and streaks against the local service', { timeout: 170_000 }, () => {
  it("the member's comment and reaction are in the author's inbox and open the entry", async () => {
    const page = await signedInPage(browser, server.origin, author, `/${organizationId}/app/inbox`);
    const inbox = await shown(page, '[data-testid="inbox-page"]');
    // The desktop has no push messages: no button that cannot work, the list at once and one line on it.
    await inbox.getByTestId('notifications-here').waitFor(WAIT);
    assert.equal(
      (await inbox.getByTestId('notifications-here').textContent()).trim(),
      'Notifications from your team appear here.',
    );
    assert.equal(await inbox.getByTestId('notifications-enable').count(), 0);
    const comment = row(inbox, 'Ben Inbox commented on your post');
    await comment.waitFor(WAIT);
    assert.equal(await comment.locator('b').textContent(), 'Ben Inbox');
    const reaction = row(inbox, 'Ben Inbox reacted');
    await reaction.waitFor(WAIT);
    assert.match(await comment.getByTestId('notification-age').textContent(), /ago$/);

    await comment.getByTestId('notification-open').click();
    await page.waitForURL(`**/${organizationId}/app/timeline/${entryId}?comments=true`, WAIT);
    const post = await shown(page, '[data-testid="post-page"]');
    await post.getByText('The release went out on time.').waitFor(WAIT);

    // The bell on My Day: no dot for what cannot be enabled; a row closes the modal and opens the entry.
    await page.goto(`${server.origin}/${organizationId}/app/my-day`);
    const myDay = await shown(page, '[data-testid="my-day"]');
    const bell = myDay.getByTestId('notifications-bell');
    await bell.waitFor(WAIT);
    await bell.click();
    // The router may keep another page with its own bell: the presented modal counts.
    const modal = page.locator('ion-modal.notifications-modal:not(.overlay-hidden)');
    await modal.getByTestId('notifications-here').waitFor(WAIT);
    assert.equal(await bell.getByTestId('notifications-dot').count(), 0);
    assert.equal(await modal.getByTestId('notifications-enable').count(), 0);
    // A row's avatar keeps a margin from the row's edge, where the divider starts.
    const inset = await row(modal, 'Ben Inbox reacted').evaluate((element) => {
      const single = element.closest('[data-testid="notification-single"]') ?? element;
      return single.firstElementChild.getBoundingClientRect().left - single.getBoundingClientRect().left;
    });
    assert.ok(inset >= 8, `the row's content starts ${inset} px from its edge`);
    await row(modal, 'Ben Inbox reacted').getByTestId('notification-open').click();
    await modal.waitFor({ state: 'detached', ...WAIT });
    await page.waitForURL((url) => url.pathname === `/${organizationId}/app/timeline/${entryId}` && !url.search, WAIT);
    await (await shown(page, '[data-testid="post-page"]')).getByText('The release went out on time.').waitFor(WAIT);
    if (shots) {
      await screenshotSet(page, server.origin, `${shots}/inbox`, [
        ['inbox', `/${organizationId}/app/inbox`, '[data-testid="notifications-list"]'],
      ]);
    }
    await page.close();
  });

  it('three daily updates on consecutive days make a streak of three', async () => {
    const page = await signedInPage(browser, server.origin, author, `/${organizationId}/app/my-day`);
    const myDay = await shown(page, '[data-testid="my-day"]');
    const streak = myDay.getByTestId('streak-button');
    await streak.filter({ hasText: '3' }).waitFor(WAIT);
    await streak.click();
    const panel = page.locator('ion-modal [data-testid="activity-panel"]');
    const members = panel.getByTestId('activity-member');
    await members.first().waitFor(WAIT);
    assert.deepEqual(
      (await members.allInnerTexts()).map((text) => text.replace(/\s+/g, ' ').trim()),
      ['Ada Inbox 3', 'Ben Inbox 0'],
    );
    await panel.getByText('Reported: 1 out of 2 people').waitFor(WAIT);
    if (shots) {
      await page.keyboard.press('Escape');
      for (const [width, height] of [
        [1200, 700],
        [390, 844],
      ]) {
        await page.setViewportSize({ width, height });
        for (const mode of ['light', 'dark']) {
          await page.evaluate((value) => localStorage.setItem('ostrelle-color-mode', value), mode);
          await page.goto(`${server.origin}/${organizationId}/app/my-day`);
          const button = (await shown(page, '[data-testid="my-day"]')).getByTestId('streak-button');
          // The phone sheet slides in: the picture is taken once it has been presented.
          await page.evaluate(() => {
            window.__activityPresented = false;
            document.addEventListener('ionModalDidPresent', () => (window.__activityPresented = true), { once: true });
          });
          await button.filter({ hasText: '3' }).click();
          await page.waitForFunction(() => window.__activityPresented, null, WAIT);
          await page.screenshot({ path: `${shots}/inbox/activity-${width}x${height}-${mode}.png` });
        }
      }
    }
    await page.close();
  });
});
