// The screens in light and dark mode at a desktop and a phone size, as the program shows them: the
// window opens at 1200 x 700 and is then resized. The page area must not be covered by the side
// navigation, the menu must open over it and close again, and texts must stand out from what is
// drawn behind them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { accountWithOrganization, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const WAIT = { timeout: 20_000 };
const TEXT_CONTRAST = 4.5;
// Icons and controls (non-text) need 3:1 against what is behind them.
const ICON_CONTRAST = 3;

// Enough of the desktop shell's bridge for the recorder panel to show itself with one microphone.
const DESKTOP_STAND_IN = () => {
  window.__OSTRELLE_BRIDGE__ = {
    invoke: async (cmd) =>
      cmd === 'list_audio_devices' ? [{ name: 'Test Microphone', id: 'Test Microphone', is_input: true }] : 1,
    transformCallback: () => 1,
    unregisterCallback: () => {},
    metadata: { currentWindow: { label: 'main' } },
  };
};

// Installed into every page: colour and contrast helpers measured on what the page computes.
const PAGE_HELPERS = () => {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  const paint = canvas.getContext('2d', { willReadFrequently: true });
  // Any CSS colour (rgb, oklab, color-mix results) as 8-bit [r, g, b, alpha 0..1].
  const rgba = (css) => {
    paint.clearRect(0, 0, 1, 1);
    paint.fillStyle = css;
    paint.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = paint.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The colour behind an element: its own background and its ancestors' composed down to the first
  // opaque one (the page's own background colour below everything).
  const behind = (element) => {
    const layers = [];
    for (let node = element; node instanceof Element; node = node.parentElement) {
      const colour = rgba(getComputedStyle(node).backgroundColor);
      if (colour[3] > 0) layers.push(colour);
      if (colour[3] >= 1) break;
    }
    const base = layers.at(-1)?.[3] >= 1 ? layers.pop().slice(0, 3) : [255, 255, 255];
    return layers.reverse().reduce((below, layer) => over(layer, below), base);
  };
  const opacity = (element) => {
    let value = 1;
    for (let node = element; node instanceof Element; node = node.parentElement) {
      value *= Number(getComputedStyle(node).opacity);
    }
    return value;
  };
  const ownText = (element) =>
    [...element.childNodes]
      .filter((child) => child.nodeType === Node.TEXT_NODE)
      .map((child) => child.textContent)
      .join('')
      .trim();
  const label = (element) =>
    `${element.tagName.toLowerCase()}${element.dataset.testid ? `[${element.dataset.testid}]` : ''} "${ownText(
      element,
    ).slice(0, 40)}"`;
  window.__screens = {
    // Every drawn text under `root` (and every select) whose colour is too close to its background.
    lowContrastTexts(root, minimum) {
      const texts = [...root.querySelectorAll('*')].filter(
        (element) =>
          element.checkVisibility({ visibilityProperty: true }) &&
          (element.tagName === 'SELECT' || /[\p{L}\p{N}]/u.test(ownText(element))),
      );
      return texts
        .map((element) => {
          const background = behind(element);
          const text = over([...rgba(getComputedStyle(element).color).slice(0, 3), opacity(element)], background);
          return [label(element), Math.round(ratio(text, background) * 100) / 100];
        })
        .filter(([, value]) => value < minimum);
    },
    // Contrast of an icon button's drawing (its text colour) against its own face.
    iconContrast(selector) {
      const button = [...document.querySelectorAll(selector)].filter((node) => node.checkVisibility()).at(-1);
      return ratio(rgba(getComputedStyle(button).color).slice(0, 3), behind(button));
    },
    // What covers the first drawn text of the shown page area, or '' when nothing does.
    coverOfMainContent() {
      const main = [...document.querySelectorAll('#main')].filter((node) => node.checkVisibility()).at(-1);
      if (!main) return 'the page area is not shown';
      const first = [...main.querySelectorAll('*')].find((element) => {
        const box = element.getBoundingClientRect();
        return (
          box.width > 0 &&
          box.height > 0 &&
          box.left >= 0 &&
          box.right <= innerWidth &&
          element.checkVisibility({ visibilityProperty: true }) &&
          ownText(element)
        );
      });
      if (!first) return 'nothing of the page area is drawn inside the window';
      const box = first.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return main.contains(hit) ? '' : `${label(first)} is covered by ${hit ? label(hit) : 'nothing drawn'}`;
    },
  };
};

let server;
let browser;
let user;

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  user = await accountWithOrganization('screens');
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const shown = (page, selector) => page.locator(selector).filter({ visible: true }).last();
const cover = (page) => page.evaluate(() => window.__screens.coverOfMainContent());
// Waits out page transitions; fails with what still covers the page area.
async function uncovered(page, what) {
  const done = await page
    .waitForFunction(() => window.__screens.coverOfMainContent() === '', null, WAIT)
    .then(
      () => true,
      () => false,
    );
  if (!done) assert.fail(`${what}: ${await cover(page)}`);
}
const navigationGone = (page) =>
  page
    .waitForFunction(() => !document.querySelector('.navigation-chats'), null, WAIT)
    .catch(() => assert.fail('the side navigation is still shown'));
const menuContrast = (page) => page.evaluate(() => window.__screens.iconContrast('.menu-button'));

// Signed in, in `mode`, opened at the program's first size and resized to `width` x `height`.
async function resizedPage(mode, width, height, path) {
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await page.addInitScript(DESKTOP_STAND_IN);
  await page.addInitScript(PAGE_HELPERS);
  await page.setViewportSize({ width: 1200, height: 700 });
  await signIn(page, server.origin, user, {
    beforeSignIn: (signedOut) => signedOut.evaluate((m) => localStorage.setItem('ostrelle-color-mode', m), mode),
  });
  await page.goto(`${server.origin}/${user.organizationId}${path}`);
  await shown(page, '#main').waitFor(WAIT);
  await page.waitForFunction((m) => document.documentElement.classList.contains(`${m}-mode`), mode, WAIT);
  await page.setViewportSize({ width, height });
  await page.waitForFunction((w) => innerWidth === w, width);
  return page;
}

const CASES = [
  ['light', 1200, 700],
  ['dark', 1200, 700],
  ['light', 390, 844],
  ['dark', 390, 844],
];

describe('screens by colour mode and window size', { timeout: 240_000 }, () => {
  for (const [mode, width, height] of CASES) {
    const narrow = width < 768;
    it(`${mode} at ${width} x ${height}: the page area is not covered and the menu ${narrow ? 'opens over it and closes' : 'stays beside it'}`, async () => {
      const page = await resizedPage(mode, width, height, '/app/my-day');
      const navigation = page.locator('.navigation-chats').filter({ visible: true });
      if (narrow) await navigationGone(page);
      else await navigation.first().waitFor(WAIT);
      await shown(page, '#main ion-content').waitFor(WAIT);
      await uncovered(page, 'with the navigation as it starts');
      assert.ok((await menuContrast(page)) >= ICON_CONTRAST, `menu button ${await menuContrast(page)}`);
      if (narrow) {
        await shown(page, '.menu-button').click();
        await navigation.first().waitFor(WAIT);
        assert.notEqual(await cover(page), '', 'the open menu lies over the page area');
        assert.ok((await menuContrast(page)) >= ICON_CONTRAST, `open menu's button ${await menuContrast(page)}`);
        // Choosing a destination closes the menu; the menu button closes it too.
        await navigation.getByText('Tasks', { exact: true }).click();
        await page.waitForURL('**/app/tasks', WAIT);
        await navigationGone(page);
        await uncovered(page, 'on the chosen page');
        await shown(page, '.menu-button').click();
        await navigation.first().waitFor(WAIT);
        await shown(page, '.menu-button').click();
        await navigationGone(page);
        // Widened again, the window shows the navigation it closed.
        await page.setViewportSize({ width: 1200, height: 700 });
        await navigation.first().waitFor(WAIT);
        await uncovered(page, 'widened again');
      }
      await page.close();
    });

    it(`${mode} at ${width} x ${height}: the recorder panel's texts and selects are readable`, async () => {
      const page = await resizedPage(mode, width, height, '/app/note/new?type=note');
      await shown(page, '[data-testid="ai-tab-meetings"]').click(WAIT);
      await shown(page, '[data-testid="input-device"]').waitFor(WAIT);
      if (narrow) await navigationGone(page);
      await uncovered(page, 'the note page');
      const low = await shown(page, '[data-testid="meeting-recorder"]').evaluate(
        (root, minimum) => window.__screens.lowContrastTexts(root, minimum),
        TEXT_CONTRAST,
      );
      assert.deepEqual(low, [], 'texts below 4.5:1');
      await page.close();
    });
  }

  for (const mode of ['light', 'dark']) {
    it(`${mode}: the tasks page's active filter button stands out`, async () => {
      const page = await resizedPage(mode, 1200, 700, '/app/tasks');
      // One status chosen differs from the default filters, which makes the button active.
      await shown(page, '.tasks-filters-button').click(WAIT);
      await page.locator('.tasks-filters-status-Completed').click(WAIT);
      await page.keyboard.press('Escape');
      await page.locator('.tasks-filters-modal').waitFor({ state: 'detached', ...WAIT });
      await shown(page, '.tasks-filters-button.border-heliotrope').waitFor(WAIT);
      const ratio = await page.evaluate(() => window.__screens.iconContrast('.tasks-filters-button'));
      assert.ok(ratio >= ICON_CONTRAST, `filter icon ${ratio}`);
      await page.close();
    });
  }
});
