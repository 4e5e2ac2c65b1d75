// The channel library, the channel form and private channels in the built page against the local
// service, with two members of one organization.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, joinOrganization, signedInPage as signedIn } from './local-service.mjs';
import { screenshotSet, shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const dataDir = process.env.OSTRELLE_DATA_DIR ?? fileURLToPath(new URL('../../.data/service/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

let server;
let browser;
let owner;
let member;
let organizationId;

const signedInPage = (user, path, options) => signedIn(browser, server.origin, user, path, options);

async function typeAtEnd(locator, text) {
  await locator.click();
  await locator.page().keyboard.press('Control+End');
  await locator.page().keyboard.type(text);
}

const initApp = (user) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' });
const channelsOf = async (user) => (await initApp(user)).labels ?? [];

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('channels-owner', 'Olive Owner');
  member = await account('channels-member', 'Milo Member');
  ({ id: organizationId } = await createOrganization(owner, `E2E channels ${Date.now()}`));
  await joinOrganization(owner, member, organizationId);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('channels against the local service', { timeout: 170_000 }, () => {
  it("creates a channel from a library template and writes an entry with the template's title filled", async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/labels`);
    const library = await shown(page, '[data-testid="labels-library"]');
    assert.equal(await library.getByTestId('labels-template').count(), 27);
    await library.locator('[data-template="Reflections"]').click();
    await page.waitForURL(/\/app\/labels\/create-label\/Reflections$/, WAIT);
    const form = await shown(page, '[data-testid="label-form"]');
    assert.equal(await form.getByTestId('label-form-name').inputValue(), 'Reflections');
    assert.equal(await form.getByTestId('label-form-template-title').inputValue(), 'Monthly Reflection - {MMM} {YYYY}');
    await form.getByTestId('label-form-template-editor').getByText('Key Achievements:').waitFor(WAIT);

    // The built-in "Daily Update" holds that name already: refused before anything is sent.
    await form.getByTestId('label-form-name').fill('daily update');
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.getByText('This channel name already exists. Please use another one.').waitFor(WAIT);
    assert.ok(page.url().includes('/create-label/'));

    const name = `Reflections ${Date.now()}`;
    await form.getByTestId('label-form-name').fill(name);
    await form.getByTestId('label-form-name').press('Enter');
    await page.waitForURL(/\/app\/my-day\/[^/]+$/, WAIT);
    const channelId = page.url().split('/').at(-1);
    const saved = (await channelsOf(owner)).find((channel) => channel.id === channelId);
    assert.equal(saved?.name, name);
    assert.equal(saved.period, 30);
    assert.equal(saved.templateEnabled, true);
    assert.equal(saved.emoji, undefined);

    await (await shown(page, '[data-testid="my-day-channel"]')).filter({ hasText: name }).waitFor(WAIT);
    // Showing the channel records that its owner has seen it, in the form the side navigation reads.
    const mark = await until(
      async () => (await initApp(owner)).dailyProfile?.labelsState?.[channelId]?.lastViewed,
      'the last-viewed mark',
    );
    assert.equal(typeof mark.seconds, 'number');
    await (await shown(page, '[data-testid="entry-create-card"]')).click();
    await page.waitForURL(new RegExp(`/app/note/new\\?.*labelId=${channelId}`), WAIT);
    const now = new Date();
    const title = `Monthly Reflection - ${MONTHS[now.getMonth()]} ${now.getFullYear()}`;
    await page.waitForFunction(
      (expected) =>
        [...document.querySelectorAll('[data-testid="title-editor"]')].some(
          (node) => node.checkVisibility() && node.textContent.trim() === expected,
        ),
      title,
      WAIT,
    );
    const editor = await shown(page, '.note-editor');
    await editor.getByText('Next Month Focus:').waitFor(WAIT);
    await typeAtEnd(editor, 'Ship the channel library');
    await (await shown(page, '[data-testid="entry-save"]')).click();
    await page.waitForURL(/\/app\/my-day/, WAIT);

    // The next entry of the channel offers the one just written as the user's previous entry.
    await (await shown(page, '[data-testid="entry-create-card"]')).click();
    await page.waitForURL(new RegExp(`/app/note/new\\?.*labelId=${channelId}`), WAIT);
    await (await shown(page, '[data-testid="entry-last-entry"]')).filter({ hasText: name }).waitFor(WAIT);

    const entry = (await initApp(member)).posts.find((post) => post.attributes?.label === channelId);
    assert.equal(entry?.title, title);
    assert.match(JSON.stringify(entry), /Key Achievements: /);
    assert.match(JSON.stringify(entry), /Ship the channel library/);
    // The edit page shows the stored template as a document, whichever form the service hands back.
    await page.goto(`${server.origin}/${organizationId}/app/labels/${channelId}`);
    const edit = await shown(page, '[data-testid="label-form"]');
    await edit.getByTestId('label-form-template-editor').getByText('Next Month Focus:').waitFor(WAIT);
    assert.equal(await edit.getByTestId('label-form-name').inputValue(), name);
    if (shots) await screenshots(page);
    await page.close();
  });

  it('a private channel made in the form is hidden from a member outside it, who cannot write to it', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/labels/create-label/default`);
    const form = await shown(page, '[data-testid="label-form"]');
    assert.equal(await form.getByTestId('label-form-name').inputValue(), '');
    // A name of blanks is refused on the create page.
    await form.getByTestId('label-form-name').fill('   ');
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.getByText('Please enter a label name.').waitFor(WAIT);

    const name = `Board room ${Date.now()}`;
    await form.getByTestId('label-form-name').fill(name);
    await form.getByTestId('label-form-description').fill('Only for the owner');
    await form.getByTestId('label-form-visibility-private').click();
    assert.equal(await form.getByTestId('label-form-visibility-private').getAttribute('aria-pressed'), 'true');
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.waitForURL(/\/app\/my-day\/[^/]+$/, WAIT);
    const channelId = page.url().split('/').at(-1);
    const saved = (await channelsOf(owner)).find((channel) => channel.id === channelId);
    assert.equal(saved?.visibility, 'private');
    assert.deepEqual(saved.members, [owner.uid]);
    await page.close();

    assert.equal((await channelsOf(member)).filter((channel) => channel.id === channelId).length, 0);
    await assert.rejects(
      member.call('dailyCreate', {
        id: null,
        organizationId,
        title: 'Let me in',
        content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph' }] }),
        attributes: { label: channelId, daily: { type: 'note' } },
        permissions: 'organization',
      }),
      /permission/i,
    );
    const reader = await signedInPage(member, `/${organizationId}/app/my-day`);
    await (await shown(reader, '.navigation-chats')).waitFor(WAIT);
    assert.equal(await reader.locator(`.navigation-chats-label[data-label-id="${channelId}"]`).count(), 0);
    await reader.close();
  });

  it('the edit page changes a channel and turning "Recurrent" off and on sets 0, then 1', async () => {
    const { id } = await owner.call('labels', {
      actionType: 'UPSERT_LABEL',
      label: {
        name: `Ops ${Date.now()}`,
        organizationId,
        visibility: 'organization',
        members: [owner.uid],
        period: 30,
      },
    });
    const page = await signedInPage(owner, `/${organizationId}/app/labels/${id}`);
    const form = await shown(page, '[data-testid="label-form"]');
    const recurrent = form.getByTestId('label-form-recurrent');
    await form.getByRole('button', { name: 'Monthly' }).waitFor(WAIT);
    await recurrent.click();
    await form.getByRole('button', { name: 'Monthly' }).waitFor({ state: 'detached', ...WAIT });
    await recurrent.click();
    await form.getByRole('button', { name: 'Daily' }).waitFor(WAIT);
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.waitForURL(new RegExp(`/app/my-day/${id}$`), WAIT);
    assert.equal((await channelsOf(owner)).find((channel) => channel.id === id)?.period, 1);
    await page.close();
  });

  it("a member edits the owner's channel without being offered its members and visibility", async () => {
    const { id } = await owner.call('labels', {
      actionType: 'UPSERT_LABEL',
      label: { name: `Open floor ${Date.now()}`, organizationId, visibility: 'organization', members: [owner.uid] },
    });
    const page = await signedInPage(member, `/${organizationId}/app/labels/${id}`);
    const form = await shown(page, '[data-testid="label-form"]');
    await form.getByTestId('label-form-name').waitFor(WAIT);
    for (const control of ['label-member', 'label-form-visibility-private', 'label-form-visibility-organization']) {
      assert.equal(await form.getByTestId(control).count(), 0, `${control} is offered`);
    }
    await form.getByTestId('label-form-description').fill('Written by a member');
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.waitForURL(new RegExp(`/app/my-day/${id}$`), WAIT);
    const saved = (await channelsOf(owner)).find((channel) => channel.id === id);
    assert.equal(saved?.description, 'Written by a member');
    assert.deepEqual(saved.members, [owner.uid]);

    // The creator of a channel is its owner and is offered both.
    await page.goto(`${server.origin}/${organizationId}/app/labels/create-label/default`);
    const blank = await shown(page, '[data-testid="label-form"]');
    await blank.getByTestId('label-form-visibility-private').waitFor(WAIT);
    await blank.getByTestId('label-member').first().waitFor(WAIT);
    await page.close();
  });

  it('a name taken by a private channel the member cannot see is said to be taken', async () => {
    const hidden = `Hidden board ${Date.now()}`;
    await owner.call('labels', {
      actionType: 'UPSERT_LABEL',
      label: { name: hidden, organizationId, visibility: 'private', members: [owner.uid] },
    });
    const page = await signedInPage(member, `/${organizationId}/app/labels/create-label/default`);
    const form = await shown(page, '[data-testid="label-form"]');
    await form.getByTestId('label-form-name').fill(hidden.toUpperCase());
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.getByText('This channel name already exists. Please use another one.').first().waitFor(WAIT);
    assert.equal(await page.getByText('Sorry, we could not save your label.', { exact: false }).count(), 0);
    assert.match(page.url(), /\/create-label\/default$/);
    await page.close();
  });

  it('the member picker adds a member to a private channel, who then sees it', async () => {
    const { id } = await owner.call('labels', {
      actionType: 'UPSERT_LABEL',
      label: { name: `Inner circle ${Date.now()}`, organizationId, visibility: 'private', members: [owner.uid] },
    });
    assert.equal(
      (await channelsOf(member)).some((channel) => channel.id === id),
      false,
    );
    const page = await signedInPage(owner, `/${organizationId}/app/labels/${id}`);
    const form = await shown(page, '[data-testid="label-form"]');
    await form.getByTestId('label-member').click();
    const picker = page.getByTestId('user-assign-modal');
    await picker.locator(`[data-uid="${member.uid}"]`).click();
    await form.locator(`[data-testid="label-member"][data-uid="${member.uid}"]`).waitFor(WAIT);
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached', ...WAIT });
    await (await shown(page, '[data-testid="label-page-button"]')).click();
    await page.waitForURL(new RegExp(`/app/my-day/${id}$`), WAIT);
    const seen = (await channelsOf(member)).find((channel) => channel.id === id);
    assert.deepEqual(seen?.members.sort(), [owner.uid, member.uid].sort());
    await page.close();
  });
});

describe('the side navigation and stored channels', { timeout: 60_000 }, () => {
  // Stored before the service held emoji to one sequence: marks stacked on a pictograph draw far
  // to the side of it, over the channel's name.
  it("clips a stored emoji's marks to the emoji box", async () => {
    const { id } = await owner.call('labels', {
      actionType: 'UPSERT_LABEL',
      label: { name: `Stacked ${Date.now()}`, organizationId, emoji: '🎨' },
    });
    const stacked = '😀' + '\u0301\u0348\u0334'.repeat(10) + '\u20dd'.repeat(3);
    execFileSync('sqlite3', [
      `${dataDir}/service.sqlite`,
      `UPDATE labels SET record = json_set(record, '$.emoji', '${stacked}') WHERE id = '${id}'`,
    ]);
    const page = await signedInPage(owner, `/${organizationId}/app/my-day`, { viewport: { width: 1200, height: 700 } });
    const row = page.locator(`.navigation-chats-label[data-label-id="${id}"]`).filter({ visible: true }).first();
    await row.waitFor(WAIT);
    const [emoji, name] = await row.locator('span').evaluateAll((spans) =>
      spans.slice(0, 2).map((span) => {
        const range = document.createRange();
        range.selectNodeContents(span);
        const { left, right } = span.getBoundingClientRect();
        return { left, right, drawn: range.getBoundingClientRect().width, overflow: getComputedStyle(span).overflow };
      }),
    );
    assert.ok(emoji.drawn > 48, `the marks draw wider than the box (${emoji.drawn} px)`);
    assert.equal(emoji.overflow, 'hidden');
    assert.ok(emoji.right - emoji.left <= 24, `the box stays 24 px wide (${emoji.right - emoji.left} px)`);
    assert.ok(name.left >= emoji.right, 'the name starts after the emoji box');
    await page.close();
  });
});

const screenshots = (page) =>
  screenshotSet(page, server.origin, shots, [
    ['channel-library', `/${organizationId}/app/labels`, '[data-testid="labels-library"]'],
    ['channel-form', `/${organizationId}/app/labels/create-label/OKRs`, '[data-testid="label-form"]'],
  ]);
