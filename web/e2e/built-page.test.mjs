// The built page in Chromium, without the service: boot, colour mode, route pages, 404.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
let server;
let browser;

before(async () => {
  assert.ok(existsSync(`${dist}index.html`), 'web/dist is missing: build the web client first');
  server = await serveDist(dist);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('built page', { timeout: 60_000 }, () => {
  it('emits every route page, identical to the start page, and the build manifest', async () => {
    const start = await readFile(`${dist}index.html`);
    for (const page of [
      '200.html',
      '404.html',
      'auth/index.html',
      'app/my-day/index.html',
      'app/timeline/index.html',
      'invitation/index.html',
      'jira/oauth/callback/index.html',
      'ms-redirect/index.html',
      'organizations/index.html',
    ]) {
      assert.ok((await readFile(`${dist}${page}`)).equals(start), page);
    }
    const manifest = JSON.parse(await readFile(`${dist}assets/builds/latest.json`, 'utf8'));
    assert.match(manifest.id, /^[0-9a-f-]{36}$/);
    assert.equal(typeof manifest.timestamp, 'number');
    assert.ok(start.toString().includes(manifest.id), 'the page carries the build id it checks against');
  });

  it('boots in a browser: dark by default, splash replaced, no title bar, service reached through the emulator', async () => {
    const page = await browser.context.newPage();
    const logs = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.goto(`${server.origin}/`);
    await page.getByTestId('auth-page').waitFor({ timeout: 20_000 });
    assert.equal(await page.title(), 'Ostrelle: Mindful Reflection for Teams');
    const classes = await page.evaluate(() => [...document.documentElement.classList]);
    assert.ok(
      classes.includes('dark') && classes.includes('dark-mode') && !classes.includes('light-mode'),
      classes.join(' '),
    );
    assert.equal(await page.locator('.boot-splash').count(), 0);
    assert.equal(await page.locator('.title-bar').count(), 0);
    assert.equal(await page.locator('#teleports').count(), 1);
    assert.equal(
      await page.evaluate(() => document.querySelector('ion-app').classList.contains('app-is-desktop')),
      false,
    );
    assert.ok(logs.includes('Using emulator'));
    const [pageHeight, viewportHeight] = await page.evaluate(() => [
      document.querySelector('[data-testid="auth-page"]').getBoundingClientRect().height,
      window.innerHeight,
    ]);
    assert.equal(pageHeight, viewportHeight);
    await page.close();
  });

  it("under the shell's marker draws the 40 px title bar and shortens full-height pages by 40 px", async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      window.__OSTRELLE_DESKTOP__ = true;
    });
    await page.goto(`${server.origin}/`);
    await page.getByTestId('auth-page').waitFor({ timeout: 20_000 });
    const layout = await page.evaluate(() => ({
      bar: document.querySelector('.title-bar').getBoundingClientRect().height,
      page: document.querySelector('[data-testid="auth-page"]').getBoundingClientRect().height,
      viewport: window.innerHeight,
      marked: document.querySelector('ion-app').classList.contains('app-is-desktop'),
    }));
    assert.deepEqual(layout, { bar: 40, page: layout.viewport - 40, viewport: layout.viewport, marked: true });
    await page.close();
  });

  it('resolves "system" through the OS preference before the first paint', async () => {
    const page = await browser.context.newPage();
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(`${server.origin}/robots.txt`);
    await page.evaluate(() => localStorage.setItem('ostrelle-color-mode', 'system'));
    await page.goto(`${server.origin}/`);
    const classes = await page.evaluate(() => [...document.documentElement.classList]);
    assert.ok(classes.includes('light-mode') && !classes.includes('dark-mode'), classes.join(' '));
    await page.evaluate(() => localStorage.removeItem('ostrelle-color-mode'));
    await page.close();
  });

  it('shows the error page with 404 for a path that matches no route', async () => {
    const page = await browser.context.newPage();
    page.on('console', () => undefined);
    await page.goto(`${server.origin}/no/such/page`);
    await page.getByText('Oops! Something went wrong').waitFor({ timeout: 20_000 });
    assert.equal(await page.getByTestId('error-code').textContent(), 'Error code: 404');
    assert.equal(await page.getByText('Go to homepage').getAttribute('href'), '/');
    assert.match(
      await page.getByText('Report this bug').getAttribute('href'),
      /^mailto:.+\?subject=Report%20a%20bug%3A%20404$/,
    );
    await page.close();
  });
});
