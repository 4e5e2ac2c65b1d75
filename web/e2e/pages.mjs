// Helpers for the built page: the one shown copy of a page element, and a set of screenshots.
import { mkdir } from 'node:fs/promises';

const WAIT = { timeout: 20_000 };

// The router outlet keeps the page it left, hidden; once the transition is over one copy is shown.
export async function shown(page, selector) {
  try {
    await page.waitForFunction(
      (css) =>
        [...document.querySelectorAll(css)].filter((node) => node.checkVisibility({ opacityProperty: true })).length ===
        1,
      selector,
      WAIT,
    );
  } catch (error) {
    // Say what the page showed instead, so a failure on a slow machine can be read afterwards.
    const state = await page
      .evaluate(
        (css) => ({
          url: location.href,
          copies: document.querySelectorAll(css).length,
          shown: [...document.querySelectorAll(css)].filter((node) => node.checkVisibility({ opacityProperty: true }))
            .length,
          text: document.body.innerText.slice(0, 300),
        }),
        selector,
      )
      .catch((reason) => ({ unreadable: String(reason) }));
    const note = `${selector} was not shown once; the page: ${JSON.stringify(state)}`;
    // The reporters print the stack the driver wrote, which does not follow the message.
    error.message += `\n${note}`;
    error.stack = `${error.stack}\n${note}`;
    throw error;
  }
  // The newest copy comes last; a page the router keeps may be shown again briefly while it leaves.
  return page.locator(selector).filter({ visible: true }).last();
}

/**
 * Resolves once no loading overlay is shown, however many a slow machine showed at once (one
 * closing while the next opens): a locator for "the" overlay would meet two.
 */
export async function noLoadingOverlay(page, options = WAIT) {
  await page.waitForFunction(
    () =>
      [...document.querySelectorAll('ion-loading')].every((overlay) => overlay.classList.contains('overlay-hidden')),
    null,
    options,
  );
}

/**
 * Screenshots of each `[name, address, ready selector]` at 1200 × 700 and 390 × 844, light and dark,
 * written to `folder` as NAME-WxH-MODE.png; on a phone width the side navigation is hidden first.
 */
export async function screenshotSet(page, origin, folder, views) {
  await mkdir(folder, { recursive: true });
  for (const [width, height] of [
    [1200, 700],
    [390, 844],
  ]) {
    await page.setViewportSize({ width, height });
    for (const mode of ['light', 'dark']) {
      for (const [name, path, ready] of views) {
        await page.evaluate((value) => localStorage.setItem('ostrelle-color-mode', value), mode);
        await page.goto(`${origin}${path}`);
        await shown(page, ready);
        await page.waitForFunction((value) => document.documentElement.classList.contains(`${value}-mode`), mode, WAIT);
        const navigation = page.getByRole('button', { name: 'Hide navigation' });
        if (width < 640 && (await navigation.count()) > 0) await navigation.click();
        await page.screenshot({ path: `${folder}/${name}-${width}x${height}-${mode}.png` });
      }
    }
  }
}
