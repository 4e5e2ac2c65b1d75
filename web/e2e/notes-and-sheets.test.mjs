// How notes and sheets look to a new user, in light and dark mode at a desktop and a phone size:
// headings and links of a note in the editor and the read-only view, the mood chooser under the
// system language "C", the sheets' heights and colours, the fade along a phone's bottom edge, and
// editing a comment with Enter.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
// The user's settings that show the mood and hours halves of the chooser.
const MOOD_SETTINGS = JSON.stringify({ mood: true, hours: true, tasks: true });

// The type scale and text colours a note's headings and links follow, light and dark.
const HEADINGS = {
  H1: { size: '32px', lineHeight: '39px' },
  H2: { size: '28px', lineHeight: '34px' },
  H3: { size: '24px', lineHeight: '29px' },
};
const COLOURS = {
  light: { heading: 'rgb(29, 25, 31)', link: 'rgb(194, 76, 252)' },
  dark: { heading: 'rgb(245, 244, 246)', link: 'rgb(214, 135, 253)' },
};

// The page's own background, light and dark.
const PAGE_COLOURS = { light: 'rgb(255, 255, 255)', dark: 'rgb(28, 23, 51)' };

const NOTE = {
  type: 'doc',
  content: [
    { type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: 'Quarterly plan' }] },
    { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'Goals' }] },
    {
      type: 'paragraph',
      content: [
        { type: 'text', text: 'Read the ' },
        { type: 'text', text: 'launch checklist', marks: [{ type: 'link', attrs: { href: 'https://example.com/' } }] },
        { type: 'text', text: ' before Friday.' },
      ],
    },
    { type: 'heading', attrs: { level: 3 }, content: [{ type: 'text', text: 'Risks' }] },
    { type: 'paragraph', content: [{ type: 'text', text: 'The new build may slip by a week.' }] },
  ],
};

let server;
let browser;
let user;
let organizationId;
let noteId;

const CASES = [
  ['light', 1200, 700],
  ['dark', 1200, 700],
  ['light', 390, 844],
  ['dark', 390, 844],
];

async function screenshot(page, name) {
  if (!shots) return;
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: `${shots}/${name}.png` });
}

// Signed in, in `mode`, at `width` x `height`, on `path`; `language` stands in for the browser's.
async function openPage(mode, width, height, path, { language } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (language) {
    await page.addInitScript((value) => {
      Object.defineProperty(Navigator.prototype, 'language', { get: () => value });
      Object.defineProperty(Navigator.prototype, 'languages', { get: () => [value] });
    }, language);
  }
  await page.setViewportSize({ width, height });
  await signIn(page, server.origin, user, {
    beforeSignIn: (signedOut) =>
      signedOut.evaluate(
        ([colourMode, settings]) => {
          localStorage.setItem('ostrelle-color-mode', colourMode);
          localStorage.setItem('halvorn-user-settings', settings);
        },
        [mode, MOOD_SETTINGS],
      ),
  });
  await page.goto(`${server.origin}/${organizationId}${path}`);
  await page.waitForFunction((m) => document.documentElement.classList.contains(`${m}-mode`), mode, WAIT);
  return Object.assign(page, { errors });
}

// The look of the headings and the link inside `root`.
const textLook = (page, root) =>
  page.locator(root).evaluate((element) => {
    const look = (node) => {
      const style = getComputedStyle(node);
      return {
        size: style.fontSize,
        lineHeight: style.lineHeight,
        weight: Number(style.fontWeight),
        colour: style.color,
        underline: style.textDecorationLine.includes('underline'),
      };
    };
    const headings = Object.fromEntries(['H1', 'H2', 'H3'].map((tag) => [tag, look(element.querySelector(tag))]));
    return { headings, link: look(element.querySelector('a[href]')) };
  });

function assertNoteLook(look, mode, where) {
  for (const [tag, scale] of Object.entries(HEADINGS)) {
    const heading = look.headings[tag];
    assert.equal(heading.size, scale.size, `${where}: ${tag} size`);
    assert.equal(heading.lineHeight, scale.lineHeight, `${where}: ${tag} line height`);
    assert.ok(heading.weight >= 700, `${where}: ${tag} weight ${heading.weight}`);
    assert.equal(heading.colour, COLOURS[mode].heading, `${where}: ${tag} colour`);
  }
  assert.equal(look.link.colour, COLOURS[mode].link, `${where}: link colour`);
  assert.ok(look.link.underline, `${where}: the link is underlined`);
}

// The contrast ratio of two opaque colours given as "rgb(r, g, b)"; a colour with any transparency
// counts as no contrast, since the text under it shows through.
function contrast(first, second) {
  const luminance = (colour) => {
    const [r, g, b, alpha = 1] = colour.match(/[\d.]+/g).map(Number);
    if (alpha < 1) return null;
    const linear = (channel) => {
      const value = channel / 255;
      return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const [a, b] = [luminance(first), luminance(second)];
  if (a === null || b === null) return 1;
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

// The height of the open sheet's own box.
const sheetHeight = (page) =>
  page.evaluate(() => {
    const modal = [...document.querySelectorAll('ion-modal')].at(-1);
    return modal.shadowRoot.querySelector('.modal-wrapper').getBoundingClientRect().height;
  });

// What the open sheet's content is drawn on.
const sheetBackground = (page) =>
  page.evaluate(() => {
    const content = [...document.querySelectorAll('ion-modal')].at(-1).querySelector('ion-content');
    return getComputedStyle(content.shadowRoot.querySelector('#background-content')).backgroundColor;
  });

async function assertSheetFollowsMode(page, mode, what) {
  const background = await sheetBackground(page);
  if (mode === 'dark') assert.notEqual(background, 'rgb(255, 255, 255)', `${what} in dark mode is white`);
}

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  user = await account('looks', 'Nora Looks');
  ({ id: organizationId } = await createOrganization(user, `E2E looks ${Date.now()}`));
  ({
    widget: { id: noteId },
  } = await user.call('dailyCreate', {
    id: null,
    organizationId,
    title: 'Planning notes',
    content: JSON.stringify(NOTE),
    attributes: { label: '__uncategorized', daily: { type: 'note' } },
    permissions: 'organization',
  }));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('notes and sheets by colour mode and window size', { timeout: 400_000 }, () => {
  for (const [mode, width, height] of CASES) {
    const size = `${mode}-${width}x${height}`;

    it(`${mode} at ${width} x ${height}: headings and links follow the type scale in the editor and the saved view`, async () => {
      const page = await openPage(mode, width, height, `/app/note/${noteId}`);
      await page.locator('.note-editor h2').waitFor(WAIT);
      assertNoteLook(await textLook(page, '.note-editor'), mode, 'editor');
      await screenshot(page, `note-editor-${size}`);

      // The selection menu, for the screenshots.
      await page.locator('.note-editor h2').dblclick();
      await page.getByTestId('bubble-menu').waitFor({ state: 'visible', ...WAIT });
      await screenshot(page, `note-selection-${size}`);
      // The menu sits over the note's text on a surface of its own that the page cannot be mistaken for.
      const menu = await page.getByTestId('bubble-menu').evaluate((element) => {
        const box = element.getBoundingClientRect();
        const onTop = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return { background: getComputedStyle(element).backgroundColor, onTop: element.contains(onTop) };
      });
      assert.ok(menu.onTop, 'the selection menu is drawn over the text');
      const ratio = contrast(menu.background, PAGE_COLOURS[mode]);
      assert.ok(ratio >= 3, `the selection menu (${menu.background}) against the page: contrast ${ratio.toFixed(2)}`);

      await page.goto(`${server.origin}/${organizationId}/app/timeline/${noteId}`);
      const view = '[data-testid="post-page"] [data-testid="entry-body"] >> visible=true';
      await page.locator(`${view} >> h2`).waitFor(WAIT);
      assertNoteLook(await textLook(page, view), mode, 'saved view');
      await screenshot(page, `note-view-${size}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  it('the mood chooser shows the day when the browser reports the system language "C"', async () => {
    for (const [mode, width, height] of CASES) {
      const page = await openPage(mode, width, height, '/app/note/new?type=today', { language: 'C' });
      assert.equal(await page.evaluate(() => navigator.language), 'C');
      await page.getByTestId('entry-mood').click(WAIT);
      const sheet = page.getByTestId('entry-mood-modal');
      await sheet.getByText('How are you?').waitFor({ state: 'visible', ...WAIT });
      const day = await sheet.locator('h2 + p').textContent();
      assert.match(day, /\w+, \w+ \d+|\w+ \d+ \w+/, `the day "${day}"`);
      await assertSheetFollowsMode(page, mode, 'the mood chooser');
      await screenshot(page, `mood-chooser-${mode}-${width}x${height}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });

  it('only the unsaved-changes sheet is 170 px high; the streaks sheet keeps its height', async () => {
    for (const [mode, width, height] of CASES) {
      const size = `${mode}-${width}x${height}`;
      const page = await openPage(mode, width, height, '/app/my-day');
      if (width < 768) {
        // The fade along the bottom edge starts from the page's own colour, not black.
        const fade = await page
          .locator('.bottom-fade')
          .evaluate((element) => getComputedStyle(element).backgroundImage);
        assert.ok(fade.includes(PAGE_COLOURS[mode]), `the bottom fade ${fade}`);
      }
      await page.getByTestId('streak-button').click(WAIT);
      await page.locator('ion-modal.modal-custom-height').waitFor(WAIT);
      await page.getByTestId('activity-panel').waitFor({ state: 'visible', ...WAIT });
      const streaks = await sheetHeight(page);
      assert.ok(streaks > 300, `streaks sheet ${streaks} px`);
      await screenshot(page, `streaks-${size}`);
      await page.keyboard.press('Escape');
      await page.locator('ion-modal.modal-custom-height').waitFor({ state: 'detached', ...WAIT });

      await page.goto(`${server.origin}/${organizationId}/app/note/new?type=note`);
      await page.locator('.note-editor').click(WAIT);
      await page.keyboard.type('A thought worth keeping');
      await page.getByTestId('entry-close').click(WAIT);
      await page.getByTestId('unsaved-changes-modal').waitFor({ state: 'visible', ...WAIT });
      assert.equal(Math.round(await sheetHeight(page)), 170);
      // Once it has slid up, its three rows are all in the window.
      await page.waitForFunction(
        () => document.querySelector('[data-testid="unsaved-discard"]').getBoundingClientRect().bottom <= innerHeight,
        null,
        WAIT,
      );
      await assertSheetFollowsMode(page, mode, 'the unsaved-changes sheet');
      await screenshot(page, `unsaved-changes-${size}`);
      await page.close();
    }
  });

  it('editing a comment and pressing Enter shows the new text, as "Update" does', async () => {
    const page = await openPage('light', 1200, 700, `/app/timeline/${noteId}`);
    await page.getByTestId('entry-comments-button').click(WAIT);
    await page.getByTestId('comments-empty').waitFor(WAIT);
    const composer = page.locator('.comment-section .comment-editor-root [contenteditable="true"]');
    await composer.click();
    await page.keyboard.type('First thoughts');
    await page.keyboard.press('Enter');
    const comment = page.getByTestId('comment').filter({ hasText: 'First thoughts' }).last();
    await comment.waitFor(WAIT);

    for (const [ending, before, text] of [
      ['Enter', 'First thoughts', 'Second thoughts'],
      ['Update', 'Second thoughts', 'Third thoughts'],
    ]) {
      const current = page.getByTestId('comment').last();
      const head = current.locator('> div').first();
      await head.hover();
      await head.getByTestId('comment-actions').locator('[data-action="edit"]').click(WAIT);
      // The editor holds the comment's text before the keys replace it; they go where a click puts the caret.
      const editable = current.locator('[contenteditable="true"]').filter({ hasText: before });
      await editable.waitFor(WAIT);
      await editable.click();
      await page.keyboard.press('ControlOrMeta+A');
      await page.keyboard.type(text);
      if (ending === 'Enter') await page.keyboard.press('Enter');
      else await current.getByTestId('comment-edit-update').click();
      await current.locator('[contenteditable="false"]').waitFor(WAIT);
      await current.getByText(text).waitFor({ state: 'visible', ...WAIT });
    }
    const thread = await user.call('dailyReactions', { actionType: 'FETCH_COMMENTS', resourceId: noteId });
    assert.match(JSON.stringify(thread[0].comment), /Third thoughts/);
    await page.close();
  });
});
