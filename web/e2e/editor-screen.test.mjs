// The entry editor screen in the built page against the local service: a daily update through both
// steps with its mood and hours, the unsaved-changes sheet, a refused save, the assistant's proposal
// applied to its paragraph, and an editor suggestion accepted with Tab and dismissed with an arrow.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, requireServer, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const SETTINGS_KEY = 'halvorn-user-settings';
const DRAFT_PREFIX = '__duror-uva-today-entry-content-new';
const SAVE_FAILED = 'Sorry! Something went wrong. Please try again later.';

let server;
let browser;
let owner;
let organizationId;

const initApp = (user) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' });

async function signedInPage(user, path, userSettings = { mood: true, hours: true, tasks: true }) {
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await page.setViewportSize({ width: 1200, height: 700 });
  await signIn(page, server.origin, user);
  await page.evaluate(([key, value]) => localStorage.setItem(key, JSON.stringify(value)), [SETTINGS_KEY, userSettings]);
  await page.goto(`${server.origin}${path}`);
  await page.getByTestId('entry-create-content').waitFor(WAIT);
  return page;
}

const body = (page) => page.locator('.note-editor').first();

async function typeAtEnd(page, text) {
  await body(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

const draftOf = (page) =>
  page.evaluate((prefix) => {
    const key = Object.keys(localStorage).find((name) => name.startsWith(prefix));
    return key ? localStorage.getItem(key) : null;
  }, DRAFT_PREFIX);

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('writer');
  ({ id: organizationId } = await createOrganization(owner, `E2E editor ${Date.now()}`));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('the entry editor screen', { timeout: 170_000 }, () => {
  it('writes a daily update through both steps with a mood and hours, and finds it after a reload', async () => {
    const date = new Date();
    const page = await signedInPage(owner, `/${organizationId}/app/note/new?type=today&date=${date.toISOString()}`);
    await page.getByTestId('daily-title').waitFor(WAIT);
    await page.locator('.note-editor li p').first().click();
    await page.keyboard.type('Shipped the release notes');
    // The draft follows the text, so a reload brings it back.
    await until(async () => (await draftOf(page))?.includes('Shipped the release notes'), 'the draft');
    await page.reload();
    await body(page).filter({ hasText: 'Shipped the release notes' }).waitFor(WAIT);

    await page.getByTestId('entry-mood').click();
    await page.getByTestId('entry-mood-modal').waitFor(WAIT);
    await page.getByTestId('mood-Good').click();
    // The slider's knob takes the arrow keys once it has the focus.
    await page.locator('[data-testid="mood-hours-range"] .range-knob-handle').focus();
    await page.keyboard.press('ArrowLeft');
    // The pill follows before the sheet closes.
    await page.getByTestId('entry-mood-hours').filter({ hasText: '7h' }).waitFor(WAIT);
    await page.getByTestId('mood-continue').click();
    await page.getByTestId('entry-mood-modal').waitFor({ state: 'detached', timeout: 20_000 });
    await page.getByTestId('entry-mood-pill').filter({ hasText: '😊' }).waitFor(WAIT);

    await page.getByTestId('entry-next-step').click();
    await page.getByTestId('entry-tasks-step').waitFor(WAIT);
    // The day's task list comes from the task screens, through the core's slot.
    await page.getByTestId('entry-tasks-step').getByTestId('tasks-entry').waitFor(WAIT);
    // The local generator's summary is drawn from the update's own text.
    await page.getByTestId('daily-summary').filter({ hasText: 'Shipped the release notes' }).waitFor(WAIT);
    await page.getByTestId('entry-save').click();
    await page.waitForURL(/\/app\/my-day/, WAIT);

    const saved = await until(
      async () => (await initApp(owner)).posts.find((post) => post.attributes?.daily?.type === 'today'),
      'the daily update',
    );
    assert.equal(saved.attributes.daily.mood.label, 'Good');
    assert.equal(saved.attributes.daily.hours, 7);
    assert.match(saved.attributes.daily.summary, /Shipped the release notes/);
    assert.match(saved.contentAsString, /Shipped the release notes/);
    assert.equal(await draftOf(page), null, 'a saved daily update clears the draft');
    await page.reload();
    const stored = await page.waitForFunction(
      (id) => {
        // The reloaded page publishes its hooks during its start.
        const state = window.__OSTRELLE_LOCAL__?.dailyAppState();
        return state?.initialized && state.actual.posts?.find((post) => post.id === id);
      },
      saved.id,
      WAIT,
    );
    assert.equal((await stored.jsonValue()).attributes.daily.mood.label, 'Good');
    await page.close();
  });

  it('asks about unsaved changes, and closes an untouched editor at once', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/new?type=note`);
    await page.getByTestId('entry-close').click();
    await page.waitForURL(/\/app\/my-day/, WAIT);

    await page.goto(`${server.origin}/${organizationId}/app/note/new?type=note`);
    await page.getByTestId('entry-create-content').waitFor(WAIT);
    await typeAtEnd(page, 'x');
    await page.getByTestId('entry-close').click();
    await page.getByTestId('unsaved-changes-modal').waitFor(WAIT);
    for (const text of ['Save and exit', 'Continue editing', 'Discard changes']) {
      await page.getByTestId('unsaved-changes-modal').getByText(text).waitFor(WAIT);
    }
    await page.getByTestId('unsaved-continue').click();
    await page.getByTestId('unsaved-changes-modal').waitFor({ state: 'detached', timeout: 20_000 });
    assert.match(page.url(), /\/note\/new/);
    await page.getByTestId('entry-close').click();
    await page.getByTestId('unsaved-discard').click();
    await page.waitForURL(/\/app\/my-day/, WAIT);
    await page.close();
  });

  it('keeps the text and the draft when the service refuses the save, and says so', async () => {
    const page = await signedInPage(
      owner,
      `/${organizationId}/app/note/new?type=today&date=${new Date().toISOString()}`,
    );
    await page.locator('.note-editor li p').first().click();
    await page.keyboard.type('Words worth keeping');
    await until(async () => (await draftOf(page))?.includes('Words worth keeping'), 'the draft');
    // The service refuses this one save the way a callable refuses: a permission error.
    await page.route(/\/dailyCreate$/, (route) =>
      route.fulfill({
        status: 403,
        contentType: 'application/json',
        body: JSON.stringify({ error: { status: 'PERMISSION_DENIED', message: 'Refused for the test' } }),
      }),
    );
    await page.getByTestId('entry-next-step').click();
    await page.getByTestId('entry-save').click();
    await page.locator('ion-toast').filter({ hasText: SAVE_FAILED }).waitFor(WAIT);
    await page.getByTestId('entry-save').filter({ hasText: 'Save' }).waitFor(WAIT);
    assert.match(page.url(), /\/note\/new/);
    assert.match(await draftOf(page), /Words worth keeping/);
    await page.getByTestId('entry-back').click();
    await body(page).filter({ hasText: 'Words worth keeping' }).waitFor(WAIT);
    await page.close();
  });

  it("applies a quick action's proposal to its paragraph", async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/new?type=note`);
    await typeAtEnd(page, 'i think it works');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Second line is fine.');
    await page.getByTestId('ai-side-panel').waitFor(WAIT);
    await page.getByTestId('ai-tab-ai-assistant').click();
    await page.getByTestId('ai-quick-fix-grammar').click();
    const proposal = page.getByTestId('ai-proposal');
    await proposal.filter({ hasText: 'I think it works.' }).waitFor(WAIT);
    assert.equal(await proposal.count(), 1, 'the unchanged paragraph gets no proposal');
    await proposal.getByTestId('ai-proposal-apply').click();
    await proposal.getByTestId('ai-proposal-applied').waitFor(WAIT);
    // The document's own text: a suggestion hint drawn meanwhile is no part of it.
    const paragraphs = await body(page)
      .locator('p')
      .evaluateAll((nodes) =>
        nodes.map((node) => {
          const copy = node.cloneNode(true);
          copy.querySelectorAll('[data-testid="ai-suggestion"]').forEach((hint) => hint.remove());
          return copy.textContent;
        }),
      );
    assert.deepEqual(paragraphs.slice(0, 2), ['I think it works.', 'Second line is fine.']);
    // The reply's text shows without its proposal block.
    assert.equal(await page.getByTestId('ai-message-assistant').filter({ hasText: '<note>' }).count(), 0);
    if (shots) await screenshots(page);
    await page.close();
  });

  it('shows a suggestion after a pause, accepts it with Tab and dismisses the next with an arrow key', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/new?type=note`);
    await typeAtEnd(page, 'We plan the launch');
    const hint = page.getByTestId('ai-suggestion');
    await hint.waitFor(WAIT);
    const shown = await hint.textContent();
    assert.match(shown, /^, .+ \[Tab\]$/);
    await page.keyboard.press('Tab');
    await hint.waitFor({ state: 'detached', timeout: 20_000 });
    const accepted = `We plan the launch${shown.replace(/ \[Tab\]$/, '')}`;
    assert.equal(await body(page).locator('p').first().textContent(), accepted);

    // No suggestion is asked for within 1500 ms of an acceptance: that rule, not a sync, is waited out.
    await page.waitForTimeout(1600);
    await page.keyboard.type(' Then we rest');
    await hint.waitFor(WAIT);
    await page.keyboard.press('ArrowLeft');
    await hint.waitFor({ state: 'detached', timeout: 20_000 });
    assert.equal(await body(page).locator('p').first().textContent(), `${accepted} Then we rest`);
    await page.close();
  });
});

describe('the note page at a phone width', { timeout: 120_000 }, () => {
  const box = (locator) => locator.evaluate((element) => element.getBoundingClientRect().toJSON());
  const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

  it('keeps the note and its side panel clear of "Invite", and the panel takes the whole width', async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 390, height: 844 });
    await signIn(page, server.origin, owner);
    await page.goto(`${server.origin}/${organizationId}/app/note/new?type=note`);
    await page.getByTestId('entry-create-content').waitFor(WAIT);
    await body(page).click();
    for (let line = 1; line <= 30; line += 1) {
      await page.keyboard.type(`Line ${line} of a long note`);
      await page.keyboard.press('Enter');
    }
    await page.keyboard.type('The last line');
    const last = body(page).locator('p').filter({ hasText: 'The last line' });
    await page.locator('ion-content.note-page-content').evaluate((content) => content.scrollToBottom(0));
    const invite = await box(page.locator('.invite-button').filter({ visible: true }).last());
    if (shots) await page.screenshot({ path: `${shots}/note-end-390x844.png` });
    for (const [what, locator] of [
      ['the last line', last],
      ['the AI button', page.getByTestId('ai-panel-button')],
    ]) {
      const drawn = await box(locator);
      assert.ok(
        !overlaps(drawn, invite),
        `${what} (${JSON.stringify(drawn)}) is under Invite (${JSON.stringify(invite)})`,
      );
    }
    // Not only its end: no line of the note passes under the button while it scrolls.
    const scroller = await box(page.locator('ion-content.note-page-content'));
    assert.ok(
      scroller.bottom <= invite.top,
      `the note's scroller ends at ${scroller.bottom}, Invite starts at ${invite.top}`,
    );

    await page.getByTestId('ai-panel-button').click();
    const panel = page.getByTestId('ai-side-panel');
    await panel.waitFor(WAIT);
    if (shots) await page.screenshot({ path: `${shots}/note-panel-390x844.png` });
    const drawn = await box(panel);
    assert.deepEqual([drawn.left, drawn.right], [0, 390]);
    assert.ok(drawn.bottom <= invite.top, `the panel ends at ${drawn.bottom}, Invite starts at ${invite.top}`);
    await page.close();
  });
});

// The editor with the side panel open after an applied proposal, light and dark, at the window's
// size and a phone's (a phone opens the page at its own width, with the navigation folded away).
async function screenshots(page) {
  await mkdir(shots, { recursive: true });
  for (const [width, height] of [
    [1200, 700],
    [390, 844],
  ]) {
    if (width < 640) {
      await page.setViewportSize({ width, height });
      await page.goto(`${server.origin}/${organizationId}/app/note/new?type=note`);
      await page.getByTestId('entry-create-content').waitFor(WAIT);
      await typeAtEnd(page, 'i think it works');
      await page.getByTestId('ai-panel-button').click();
      await page.getByTestId('ai-quick-fix-grammar').click();
      await page.getByTestId('ai-proposal-apply').click();
      await page.getByTestId('ai-proposal-applied').waitFor(WAIT);
    }
    for (const mode of ['light', 'dark']) {
      // The classes the page's colour mode sets; a reload would lose the chat being shown.
      await page.evaluate((dark) => {
        const root = document.documentElement.classList;
        for (const name of ['dark', 'ion-palette-dark', 'dark-mode']) root.toggle(name, dark);
        root.toggle('light-mode', !dark);
      }, mode === 'dark');
      await page.getByTestId('ai-side-panel').waitFor(WAIT);
      await page.screenshot({ path: `${shots}/editor-panel-${width}x${height}-${mode}.png` });
    }
  }
}
