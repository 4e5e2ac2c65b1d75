// My Day, the channel timeline, the Notes timeline and the post page in the built page against the
// local service, with two members of one organization.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, joinOrganization, signedInPage as signedIn } from './local-service.mjs';
import { shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

let server;
let browser;
let owner;
let member;
let organizationId;
let designId;

const signedInPage = (user, path) => signedIn(browser, server.origin, user, path);

async function typeInto(locator, text) {
  await locator.click();
  await locator.page().keyboard.press('End');
  await locator.page().keyboard.type(text);
}

const doc = (text) =>
  JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
const note = (user, title, label) =>
  user.call('dailyCreate', {
    id: null,
    organizationId,
    title,
    content: doc(`${title} body`),
    attributes: { label, daily: { type: 'note' } },
    permissions: 'organization',
  });

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('writer');
  member = await account('reader');
  ({ id: organizationId } = await createOrganization(owner, `E2E timeline ${Date.now()}`));
  await joinOrganization(owner, member, organizationId);
  ({ id: designId } = await owner.call('labels', {
    actionType: 'UPSERT_LABEL',
    label: { name: 'Design', emoji: '🎨', organizationId, visibility: 'organization', members: [owner.uid] },
  }));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('timelines against the local service', { timeout: 170_000 }, () => {
  it("one member writes today's update and a channel note from My Day; the other sees both", async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/my-day`);
    await page.getByTestId('timeline-empty').waitFor(WAIT);
    // On the daily-update channel the card opens today's update, not a new note.
    await page.getByTestId('entry-create-card').click();
    await page.waitForURL(/\/app\/note\/new\?.*type=today/, WAIT);
    // A whole sentence: the card shows the update's summary, which holds the statements the user wrote.
    await typeInto(await shown(page, '.note-editor'), 'Shipped the timeline.');
    // A daily update is saved from its "tasks" step; a save closes the editor.
    await (await shown(page, '[data-testid="entry-next-step"]')).click();
    await (await shown(page, '[data-testid="entry-save"]')).click();
    await page.waitForURL(/\/app\/my-day/, WAIT);

    await page.goto(`${server.origin}/${organizationId}/app/my-day/${designId}`);
    await page.getByTestId('my-day-channel').filter({ hasText: 'Design' }).waitFor(WAIT);
    await page.getByTestId('entry-create-card').click();
    await page.waitForURL(new RegExp(`/app/note/new\\?.*labelId=${designId}`), WAIT);
    await typeInto(await shown(page, '[data-testid="title-editor"]'), 'Colour study');
    await typeInto(await shown(page, '.note-editor'), 'Violet and gold');
    await (await shown(page, '[data-testid="entry-save"]')).click();
    await page.waitForURL(/\/app\/my-day/, WAIT);
    await page.close();

    const reader = await signedInPage(member, `/${organizationId}/app/my-day`);
    const update = reader.getByTestId('entry-view').filter({ hasText: 'Shipped the timeline' });
    await update.waitFor(WAIT);
    // Daily updates carry no title in the timeline.
    assert.equal(await update.getByTestId('entry-title').count(), 0);
    assert.equal(await reader.getByTestId('timeline-main').getByRole('heading', { name: 'Team posts' }).count(), 1);
    await reader.getByTestId('timeline-day-title').first().waitFor(WAIT);
    await reader.goto(`${server.origin}/${organizationId}/app/my-day/${designId}`);
    const design = reader.getByTestId('entry-view').filter({ hasText: 'Violet and gold' });
    await design.waitFor(WAIT);
    assert.equal(
      await design
        .getByTestId('entry-title')
        .textContent()
        .then((t) => t.trim()),
      'Colour study',
    );
    assert.equal(await reader.getByTestId('entry-view').filter({ hasText: 'Shipped the timeline' }).count(), 0);
    if (shots) await screenshots(reader, designId);
    await reader.close();
  });

  it('the short link "/app/timeline" leads to the organization\'s notes timeline', async () => {
    const page = await signedInPage(owner, '/app/timeline');
    await page.waitForURL(`**/${organizationId}/app/timeline`, WAIT);
    await page.getByTestId('timeline-all-notes').waitFor(WAIT);
    await page.close();
  });

  it('the notes filters narrow by channel and by person', async () => {
    await note(member, 'Reader design note', designId);
    await note(member, 'Reader loose note', '__uncategorized');
    const page = await signedInPage(owner, `/${organizationId}/app/timeline`);
    const titles = async () => {
      await page.getByTestId('timeline-all-notes').waitFor(WAIT);
      return (await page.getByTestId('entry-title').allTextContents()).map((t) => t.trim()).sort();
    };
    await page.getByTestId('entry-title').filter({ hasText: 'Reader loose note' }).waitFor(WAIT);
    assert.deepEqual(await titles(), ['Colour study', 'Reader design note', 'Reader loose note']);

    await page.getByTestId('notes-filters-button').click();
    await page.getByTestId(`notes-label-${designId}`).click();
    await page.getByTestId('notes-chip').filter({ hasText: 'Design' }).waitFor(WAIT);
    await page
      .getByTestId('entry-title')
      .filter({ hasText: 'Reader loose note' })
      .waitFor({ state: 'detached', ...WAIT });
    assert.deepEqual(await titles(), ['Colour study', 'Reader design note']);

    // People are chosen in the user picker, over the filters.
    await page.getByTestId('notes-filters-people').click();
    const picker = page.getByTestId('user-assign-modal');
    await picker.locator(`[data-testid="assignee-row"][data-uid="${member.uid}"]`).click(WAIT);
    await page
      .getByTestId('entry-title')
      .filter({ hasText: 'Colour study' })
      .waitFor({ state: 'detached', ...WAIT });
    assert.deepEqual(await titles(), ['Reader design note']);
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached', ...WAIT });
    // The row names the chosen person.
    assert.notEqual((await page.getByTestId('notes-filters-people').textContent()).replace('People', '').trim(), '');

    await page.getByRole('button', { name: 'Clear filters' }).click();
    await page.getByTestId('entry-title').filter({ hasText: 'Reader loose note' }).waitFor(WAIT);
    assert.deepEqual(await titles(), ['Colour study', 'Reader design note', 'Reader loose note']);
    assert.equal(await page.getByTestId('notes-chip').count(), 0);
    await page.close();
  });

  it('the side navigation\'s "Notes" opens the notes timeline, where a press opens the entry\'s own page', async () => {
    const { widget: plain } = await note(member, 'Plain note', '__uncategorized');
    const { widget: summarised } = await member.call('dailyCreate', {
      id: null,
      organizationId,
      title: 'Summarised note',
      content: doc('The whole summarised text'),
      attributes: { label: '__uncategorized', daily: { type: 'note', summary: 'Only the gist' } },
      permissions: 'organization',
    });
    const page = await signedInPage(owner, `/${organizationId}/app/my-day`);
    const notes = async () => {
      await (await shown(page, '.navigation-chats')).getByRole('button', { name: 'Notes', exact: true }).click();
      await page.waitForURL(`**/${organizationId}/app/timeline`, WAIT);
      return shown(page, '[data-testid="timeline-all-notes"]');
    };
    const card = (timeline, title) => timeline.getByTestId('entry-view').filter({ hasText: title });
    const opensPost = async (id) => {
      await page.waitForURL(`**/app/timeline/${id}`, WAIT);
      await (await shown(page, '[data-testid="post-page"]')).getByTestId('entry-view').waitFor(WAIT);
    };

    await card(await notes(), 'Plain note')
      .getByTestId('entry-title')
      .click();
    await opensPost(plain.id);
    await card(await notes(), 'Plain note')
      .getByTestId('entry-body')
      .click();
    await opensPost(plain.id);
    // A body with a summary toggles between the summary and the whole text, and stays in the list.
    const summary = card(await notes(), 'Summarised note');
    await summary.getByTestId('entry-body').filter({ hasText: 'Only the gist' }).click();
    await summary.getByTestId('entry-body').filter({ hasText: 'The whole summarised text' }).waitFor(WAIT);
    assert.match(page.url(), /\/app\/timeline$/);
    await summary.getByTestId('entry-title').click();
    await opensPost(summarised.id);
    await page.close();
  });

  it("pressing a post's title opens its page, which shows the service's newer copy", async () => {
    const { widget } = await note(owner, 'First draft', designId);
    const page = await signedInPage(member, `/${organizationId}/app/my-day/${designId}`);
    const card = page.getByTestId('entry-view').filter({ hasText: 'First draft body' });
    await card.waitFor(WAIT);
    // The author edits it; the page's store still holds the first copy.
    await owner.call('dailyCreate', {
      id: widget.id,
      organizationId,
      title: 'Second draft',
      content: doc('Second draft body'),
      attributes: { label: designId, daily: { type: 'note' } },
      permissions: 'organization',
    });
    await card.getByTestId('entry-title').click();
    await page.waitForURL(`**/app/timeline/${widget.id}`, WAIT);
    const post = await shown(page, '[data-testid="post-page"]');
    await post.getByTestId('entry-view').filter({ hasText: 'Second draft body' }).waitFor(WAIT);
    assert.equal((await post.getByTestId('entry-title').textContent()).trim(), 'Second draft');
    await page.close();
  });

  it('the post page shows a known post and says an unknown one could not be found after 5 s', async () => {
    const { widget } = await note(member, 'Posted for the page', designId);
    const page = await signedInPage(owner, `/${organizationId}/app/timeline/${widget.id}`);
    await page.getByTestId('entry-view').filter({ hasText: 'Posted for the page body' }).waitFor(WAIT);

    await page.goto(`${server.origin}/${organizationId}/app/timeline/no-such-post`);
    const status = page.getByTestId('post-status');
    await status.filter({ hasText: 'Loading post...' }).waitFor(WAIT);
    const started = Date.now();
    await status.filter({ hasText: 'The requested post could not be found' }).waitFor(WAIT);
    assert.ok(Date.now() - started >= 4000, 'the not-found text waits for the lookup time');
    await page.close();
  });
});

// My Day, a channel timeline and the notes timeline, light and dark, at the window's size and a phone's.
async function screenshots(page, channelId) {
  await mkdir(shots, { recursive: true });
  for (const [width, height] of [
    [1200, 700],
    [390, 844],
  ]) {
    await page.setViewportSize({ width, height });
    for (const mode of ['light', 'dark']) {
      for (const [name, path] of [
        ['my-day', `/${organizationId}/app/my-day`],
        ['channel', `/${organizationId}/app/my-day/${channelId}`],
        ['notes', `/${organizationId}/app/timeline`],
      ]) {
        await page.evaluate((value) => localStorage.setItem('ostrelle-color-mode', value), mode);
        await page.goto(`${server.origin}${path}`);
        await page.getByTestId('entry-view').first().waitFor(WAIT);
        await page.waitForFunction((value) => document.documentElement.classList.contains(`${value}-mode`), mode, WAIT);
        const navigation = page.getByRole('button', { name: 'Hide navigation' });
        if (width < 640 && (await navigation.count()) > 0) await navigation.click();
        await page.screenshot({ path: `${shots}/${name}-${width}x${height}-${mode}.png` });
      }
    }
  }
}
