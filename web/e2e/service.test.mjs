// The built page in Chromium against the running local service: sign in through the SDK,
// the store holds the INIT_APP reply, and the sign-in survives a reload.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { accountWithOrganization } from './local-service.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
let server;
let browser;

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function storeReadyMs(page) {
  await page.getByTestId('my-day').waitFor({ timeout: 20_000 });
  await page.waitForFunction(() => performance.getEntriesByName('ostrelle:store-ready').length > 0, null, {
    timeout: 20_000,
  });
  return page.evaluate(() => performance.getEntriesByName('ostrelle:store-ready')[0].startTime);
}

describe('against the local service', { timeout: 90_000 }, () => {
  it('signs in, loads the INIT_APP reply into the store, and keeps the sign-in across a reload', async () => {
    const account = await accountWithOrganization('boot');
    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/`);
    await page.getByTestId('auth-page').waitFor({ timeout: 20_000 });
    const uid = await page.evaluate(
      ({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password),
      account,
    );
    assert.equal(uid, account.uid);
    await page.goto(`${server.origin}/app/my-day`);
    await page.waitForURL(`${server.origin}/${account.organizationId}/app/my-day`, { timeout: 20_000 });
    await storeReadyMs(page);
    const state = await page.evaluate(() => window.__OSTRELLE_LOCAL__.dailyAppState());
    assert.equal(state.initialized, true);
    assert.equal(state.actual.activeOrganization.id, account.organizationId);
    assert.equal(state.actual.activeOrganization.name, account.organizationName);
    assert.ok(Array.isArray(state.actual.posts) && Array.isArray(state.actual.labels));

    await page.reload();
    const readyAfterReload = await storeReadyMs(page);
    assert.ok(readyAfterReload > 0);
    const reloaded = await page.evaluate(() => window.__OSTRELLE_LOCAL__.dailyAppState());
    assert.equal(reloaded.actual.activeOrganization.name, account.organizationName);
    await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
    await page.close();
  });
});
