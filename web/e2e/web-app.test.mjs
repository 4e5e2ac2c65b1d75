// The local service's stand-in for the hosted web app: the built client at the settings' web-app
// address, where invitation links and the desktop's browser sign-in lead.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, settings } from './local-service.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const webApp = settings.integrations.webAppUrl.replace(/\/+$/, '');
const WAIT = { timeout: 30_000 };
const shown = (page, testId) => page.getByTestId(testId).filter({ visible: true }).last();

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

describe('the web app of the local service', { timeout: 240_000 }, () => {
  it('is on the port the settings name for it', () => {
    assert.equal(new URL(webApp).port, String(settings.ports.webApp));
  });

  it('serves the client at its routes and its assets as files', async () => {
    const index = await readFile(`${dist}index.html`, 'utf8');
    // (path, status, the body expected, or null for "not the page")
    const asset = (await readdir(`${dist}assets`)).find((name) => name.endsWith('.js'));
    const cases = [
      ['/', 200, index],
      ['/?desktopApp=true', 200, index],
      ['/invitation?code=abc%20def&referrerId=someone', 200, index],
      ['/some-organization/app/my-day', 200, index],
      [`/assets/${asset}`, 200, await readFile(`${dist}assets/${asset}`, 'utf8')],
      ['/assets/no-such-file.js', 404, null],
      ['/%2e%2e/package.json', 404, null],
      ['/..%2f..%2fsettings.json', 404, null],
    ];
    for (const [path, status, body] of cases) {
      const response = await fetch(`${webApp}${path}`);
      const text = await response.text();
      assert.equal(response.status, status, path);
      if (body !== null) assert.equal(text, body, path);
      else assert.ok(!text.includes('<html') && !text.includes('"dependencies"'), path);
    }
    assert.match((await fetch(`${webApp}/invitation`)).headers.get('content-type'), /^text\/html/);
    assert.match((await fetch(`${webApp}/assets/${asset}`)).headers.get('content-type'), /^text\/javascript/);
    assert.equal((await fetch(`${webApp}/`, { method: 'POST', body: 'x' })).status, 405);
  });

  it('hands out its own address, and an invitation link opens the invitation page there', async () => {
    const owner = await account('web-app-owner', 'Wren Owner');
    const { id: organizationId } = await createOrganization(owner, 'Web App Team');
    const { invitations } = await owner.call('dailyInvitation', {
      type: 'INVITATION_CREATE',
      organizationId,
      force: false,
    });
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => console.log('page error:', error.message));
    const link = `${webApp}/invitation?code=${encodeURIComponent(invitations.at(-1).code)}&referrerId=${owner.uid}`;
    await page.goto(link);
    // The copy served here talks to this service and names this address as the web app's.
    assert.equal(await page.evaluate(() => window.__OSTRELLE_CONFIG__.appUrl), webApp);
    await shown(page, 'auth-page').waitFor(WAIT);
    const member = await account('web-app-member');
    await page.waitForFunction(() => window.__OSTRELLE_LOCAL__ !== undefined, null, WAIT);
    await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), {
      email: member.email,
      password: member.password,
    });
    await page.goto(link);
    await shown(page, 'invitation-valid').waitFor(WAIT);
    assert.equal((await shown(page, 'invitation-organization').textContent()).trim(), 'Web App Team');
    assert.match(await shown(page, 'invitation-referrer').textContent(), /Wren Owner/);
    await page.close();
  });
});
