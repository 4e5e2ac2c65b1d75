// Comments and reactions in the built page against the local service, with two members of one
// organization: one writes, the other comments, answers twice and reacts; the first sees the count,
// the reactions and the notifications; the service refuses changes to another's comment.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, joinOrganization, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

let server;
let browser;
let author;
let member;
let organizationId;
let entryId;

const reactions = (user, actionType, payload) => user.call('dailyReactions', { actionType, ...payload });

async function callError(promise) {
  try {
    await promise;
  } catch (error) {
    return error.message;
  }
  assert.fail('the call succeeded');
}

// Signs in on a page of the organization, then shows the entry card in a side panel.
async function entryPage(user, page) {
  page ??= await browser.context.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await signIn(page, server.origin, user);
  return showEntry(page);
}

async function showEntry(page) {
  await page.goto(`${server.origin}/${organizationId}/app/note/new?type=note`);
  await page.getByTestId('entry-create-content').waitFor(WAIT);
  await page.waitForFunction(() => window.__OSTRELLE_ENTRIES__ !== undefined, null, WAIT);
  assert.equal(await page.evaluate((id) => window.__OSTRELLE_ENTRIES__.showEntry(id), entryId), true);
  await page.getByTestId('entry-view').waitFor(WAIT);
  // The reactions load once the card has been in view.
  await page.waitForFunction(
    () => {
      const footer = document.querySelector('[data-testid="entry-view-footer"]');
      return (
        footer?.querySelector('[data-testid="emoji-panel"]') &&
        !footer.querySelector('[data-testid="emoji-panel-skeleton"]')
      );
    },
    null,
    WAIT,
  );
  return page;
}

// The innermost comment with the text: answers sit inside their parents.
const comment = (page, text) => page.getByTestId('comment').filter({ hasText: text }).last();

async function send(page, text) {
  const editor = page.locator('.comment-section .comment-editor-root [contenteditable="true"]');
  await editor.click();
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await comment(page, text).waitFor(WAIT);
}

async function actionsOf(page, text) {
  const head = comment(page, text).locator('> div').first();
  await head.hover();
  const bar = head.getByTestId('comment-actions');
  await bar.waitFor(WAIT);
  return bar;
}

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  author = await account('author', 'Ada Author');
  member = await account('member', 'Ben Member');
  ({ id: organizationId } = await createOrganization(author, `E2E comments ${Date.now()}`));
  await joinOrganization(author, member, organizationId);
  const document = {
    type: 'doc',
    content: [
      { type: 'paragraph', content: [{ type: 'text', text: 'We shipped the new onboarding flow today.' }] },
      { type: 'paragraph', content: [{ type: 'text', text: 'Next: polish the empty states.' }] },
    ],
  };
  ({
    widget: { id: entryId },
  } = await author.call('dailyCreate', {
    id: null,
    organizationId,
    title: 'Onboarding shipped',
    content: JSON.stringify(document),
    attributes: { label: '__uncategorized', daily: { type: 'note' } },
    permissions: 'organization',
  }));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('comments and reactions against the local service', { timeout: 170_000 }, () => {
  let topId;

  it('a member comments, answers twice and reacts', async () => {
    const page = await entryPage(member);
    page.on('console', (message) => message.type() === 'error' && console.log('console:', message.text()));
    await page.getByTestId('entry-comments-button').click();
    await page.getByTestId('comments-empty').waitFor(WAIT);
    await send(page, 'Great work on this!');
    await (await actionsOf(page, 'Great work on this!')).locator('[data-action="reply"]').click();
    await page.getByTestId('replying-to').filter({ hasText: 'Great work on this!' }).waitFor(WAIT);
    await send(page, 'Which part was hardest?');
    await (await actionsOf(page, 'Which part was hardest?')).locator('[data-action="reply"]').click();
    await send(page, 'Probably the copy.');

    // Threads are three levels deep: the deepest answer offers no reply.
    const deepest = await actionsOf(page, 'Probably the copy.');
    assert.equal(await deepest.locator('[data-action="reply"]').count(), 0);
    assert.equal(await comment(page, 'Probably the copy.').getAttribute('data-level'), '2');
    assert.equal(await page.getByTestId('entry-comments-count').textContent(), '3');

    // A reaction on a comment from its menu.
    await (await actionsOf(page, 'Which part was hardest?')).locator('[data-action="openEmojiPicker"]').click();
    await page.getByTestId('emoji-recommended').getByRole('button', { name: '😂' }).click();
    await comment(page, 'Which part was hardest?').getByTestId('emoji-chip').first().waitFor(WAIT);
    await page.getByTestId('comments-close').click();
    await page.getByTestId('comment-section').waitFor({ state: 'detached', ...WAIT });

    await page.getByTestId('entry-add-reaction').click();
    await page.getByTestId('emoji-grid').getByRole('button').first().waitFor(WAIT);
    // Every column the grid shows is whole: none is cut at its right edge.
    const cut = await page.getByTestId('emoji-grid').evaluate((grid) => {
      const edge = grid.getBoundingClientRect().right;
      return [...grid.querySelectorAll('button')]
        .map((button) => button.getBoundingClientRect())
        .filter((box) => box.left < edge && box.right > edge + 0.5).length;
    });
    assert.equal(cut, 0, 'emoji cut at the right edge of the grid');
    await page.getByTestId('emoji-search').fill('-)');
    await page.getByTestId('emoji-heading').filter({ hasText: 'Searched emojis' }).waitFor(WAIT);
    await until(
      async () =>
        (await page.getByTestId('emoji-grid').getByRole('button').allTextContents()).join(' ') === '🙂 🙃 ☺️ 😊',
      'the emoticon list',
    );
    await page.getByTestId('emoji-search').fill('zzqxj');
    await page.getByTestId('emoji-empty').filter({ hasText: '😢 No emoji found' }).waitFor(WAIT);
    await page.getByTestId('emoji-search').fill('');
    await page.getByTestId('emoji-recommended').getByRole('button', { name: '👍' }).click();
    const chip = page.getByTestId('entry-view-footer').getByTestId('emoji-chip');
    await chip.filter({ hasText: '1' }).waitFor(WAIT);
    assert.equal(await chip.getAttribute('aria-pressed'), 'true');
    await page.close();

    const thread = await reactions(author, 'FETCH_COMMENTS', { resourceId: entryId });
    assert.equal(thread.length, 3);
    topId = thread.find((entry) => entry.parentId === null).id;
  });

  it('the author sees the count, the reactions and the notifications', async () => {
    const page = await entryPage(author);
    assert.equal(await page.getByTestId('entry-comments-count').textContent(), '3');
    const chip = page.getByTestId('entry-view-footer').getByTestId('emoji-chip');
    await chip.filter({ hasText: '👍' }).waitFor(WAIT);
    assert.equal(await chip.getAttribute('aria-pressed'), 'false');
    await chip.hover();
    await page.getByRole('tooltip').filter({ hasText: 'Ben reacted with 👍' }).waitFor(WAIT);

    const { notifications } = await author.call('dailyInit', {
      type: 'INIT_APP',
      setOrganizationId: organizationId,
      appName: 'ostrelle',
    });
    const fromMember = notifications.filter((n) => n.fromUid === member.uid && n.resourceId === entryId);
    assert.deepEqual(fromMember.map((n) => n.type).sort(), ['comment', 'comment', 'comment', 'reaction']);
    if (shots) await screenshots(page, 'author');
    await page.close();
  });

  it("the service refuses to edit or delete another's comment when called directly", async () => {
    for (const [action, payload] of [
      ['UPDATE_COMMENT', { commentId: topId, comment: { type: 'doc', content: [] } }],
      ['REMOVE_COMMENT', { commentId: topId }],
      ['MARK_COMMENT_AS_DELETED', { commentId: topId }],
    ]) {
      assert.match(await callError(reactions(author, action, payload)), /PERMISSION_DENIED|permission/i, action);
    }
    const kept = await reactions(author, 'GET_COMMENT', { commentId: topId });
    assert.equal(kept.isDeleted, false);
    assert.match(JSON.stringify(kept.comment), /Great work on this!/);
  });

  it('a deleted comment with answers stays as "Comment was deleted" with its answers', async () => {
    const page = await entryPage(member);
    await page.getByTestId('entry-comments-button').click();
    await comment(page, 'Great work on this!').waitFor(WAIT);
    await (await actionsOf(page, 'Great work on this!')).locator('[data-action="delete"]').click();
    const deleted = page.locator(`[data-comment-id="${topId}"]`);
    await deleted.getByTestId('comment-deleted').filter({ hasText: 'Comment was deleted' }).waitFor(WAIT);
    await comment(page, 'Which part was hardest?').waitFor(WAIT);
    await comment(page, 'Probably the copy.').waitFor(WAIT);
    assert.equal(await page.getByTestId('entry-comments-count').textContent(), '3');
    await until(
      async () => (await reactions(author, 'GET_COMMENT', { commentId: topId }))?.isDeleted === true,
      'the mark',
    );
    await page.close();
  });
});

async function screenshots(page, who) {
  await mkdir(shots, { recursive: true });
  for (const [width, height] of [
    [1200, 700],
    [390, 844],
  ]) {
    await page.setViewportSize({ width, height });
    for (const mode of ['light', 'dark']) {
      await page.evaluate((name) => localStorage.setItem('ostrelle-color-mode', name), mode);
      await showEntry(page);
      await page.waitForFunction((name) => document.documentElement.classList.contains(`${name}-mode`), mode, WAIT);
      await page.getByTestId('entry-view-footer').getByTestId('emoji-chip').first().waitFor(WAIT);
      await page.screenshot({ path: `${shots}/entry-${width}x${height}-${mode}.png` });
      await page.getByTestId('entry-comments-button').click();
      await comment(page, 'Probably the copy.').waitFor(WAIT);
      await page.screenshot({ path: `${shots}/comments-${width}x${height}-${mode}.png` });
      await page.getByTestId('comments-close').click();
      await page.getByTestId('comment-section').waitFor({ state: 'detached', ...WAIT });
      await page.getByTestId('entry-add-reaction').click();
      await page.getByTestId('emoji-grid').getByRole('button').first().waitFor(WAIT);
      await page.screenshot({ path: `${shots}/emoji-picker-${width}x${height}-${mode}-${who}.png` });
      await page.keyboard.press('Escape');
      await page.getByTestId('emoji-picker').waitFor({ state: 'detached', ...WAIT });
    }
  }
}
