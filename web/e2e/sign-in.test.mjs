// Sign-in page, routes and guards in Chromium against the running local service.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { accountWithOrganization, callable, settings, signUp } from './local-service.mjs';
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

const WAIT = { timeout: 20_000 };
const field = (page, name) => page.locator(`[data-testid="field-${name}"] input`);

/** Records the service calls a page makes: callable name and request body. */
function recordCalls(page) {
  const calls = [];
  page.on('request', (request) => {
    const url = request.url();
    if (url.includes(`:${settings.ports.functions}/`)) {
      calls.push({ name: url.split('/').pop(), data: JSON.parse(request.postData() ?? '{}').data });
    } else if (url.includes(`:${settings.ports.auth}/`)) {
      calls.push({ name: new URL(url).pathname.split('/').pop() });
    }
  });
  return calls;
}

async function logIn(page, { email, password }) {
  await page.getByTestId('auth-page').waitFor(WAIT);
  await field(page, 'email').fill(email);
  await field(page, 'password').fill(password);
  await page.getByTestId('auth-submit').click();
}

async function freshPage() {
  const page = await browser.context.newPage();
  // A page without guards, to sign out whoever an earlier test left signed in.
  await page.goto(`${server.origin}/ms-redirect`);
  await page.waitForFunction(() => window.__OSTRELLE_LOCAL__, null, WAIT);
  await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
  return page;
}

describe('sign-in page and route guards', { timeout: 120_000 }, () => {
  it('signs up with e-mail, names the account before announcing it once, then logs out and in', async () => {
    const page = await freshPage();
    const calls = recordCalls(page);
    const email = `signup-${Date.now()}@ostrelle.test`;
    await page.goto(`${server.origin}/?type=signUp`);
    await page.getByTestId('auth-page').waitFor(WAIT);
    assert.equal((await page.getByTestId('auth-heading').textContent()).trim(), 'Create account');
    await field(page, 'name').fill('Ada Example');
    await field(page, 'email').fill(email);
    await field(page, 'password').fill('local-password-1');
    await page.getByTestId('auth-submit').click();
    // A new user has no organization yet: the organizations page offers to create one.
    await page.waitForURL(/\/organizations$/, WAIT);
    const notices = calls.filter((call) => call.data?.type === 'NOTIFY_USER_REGISTRATION');
    assert.equal(notices.length, 1);
    const names = calls.map((call) => call.name);
    assert.ok(names.indexOf('accounts:update') < names.indexOf('dailyUser'), names.join(' '));
    await page.locator('input[name="organization-name"]').fill('Ada Team');
    await page.getByRole('button', { name: 'Create' }).click();
    await page.waitForURL(/\/[^/]+\/app\/my-day$/, WAIT);
    const organizationId = new URL(page.url()).pathname.split('/')[1];

    await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
    await page.goto(`${server.origin}/auth`);
    await logIn(page, { email, password: 'local-password-1' });
    await page.waitForURL(`${server.origin}/${organizationId}/app/my-day`, WAIT);
    assert.equal(calls.filter((call) => call.data?.type === 'NOTIFY_USER_REGISTRATION').length, 1);
    await page.close();
  });

  it('a wrong password shows its text and leaves the form usable', async () => {
    const account = await accountWithOrganization('wrong');
    const page = await freshPage();
    await page.goto(`${server.origin}/auth`);
    await logIn(page, { email: account.email, password: 'not-the-password' });
    await page.getByTestId('auth-error').waitFor(WAIT);
    assert.equal(
      (await page.getByTestId('auth-error').textContent()).trim(),
      'Incorrect password. Please try again or reset your password.',
    );
    assert.equal(await page.getByTestId('auth-submit').isEnabled(), true);
    assert.equal((await page.getByTestId('auth-submit').textContent()).trim(), 'Log in');
    assert.equal(await field(page, 'email').inputValue(), account.email);
    await field(page, 'password').fill(account.password);
    await page.getByTestId('auth-submit').click();
    await page.waitForURL(`${server.origin}/${account.organizationId}/app/my-day`, WAIT);
    await page.close();
  });

  it('resolves a short link with its query, and reloads signed in without showing the sign-in page', async () => {
    const account = await accountWithOrganization('short');
    const page = await freshPage();
    await page.goto(`${server.origin}/auth`);
    await logIn(page, account);
    await page.waitForURL(/\/app\/my-day$/, WAIT);
    await page.goto(`${server.origin}/app/tasks?x=1&y=a b`);
    await page.waitForURL((url) => !url.pathname.startsWith('/app/'), WAIT);
    assert.equal(page.url(), `${server.origin}/${account.organizationId}/app/tasks?x=1&y=a%20b`);

    await page.addInitScript(() => {
      window.__sawSignIn = false;
      new MutationObserver(() => {
        if (document.querySelector('[data-testid="auth-page"]') || location.pathname === '/auth')
          window.__sawSignIn = true;
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`${server.origin}/${account.organizationId}/app/timeline`);
    await page.getByTestId('notes-page').waitFor(WAIT);
    await page.reload();
    await page.getByTestId('notes-page').waitFor(WAIT);
    assert.equal(page.url(), `${server.origin}/${account.organizationId}/app/timeline`);
    assert.equal(await page.evaluate(() => window.__sawSignIn), false);
    await page.close();
  });

  it('remembers an invitation opened signed out and returns to it after sign-in', async () => {
    const account = await accountWithOrganization('invite');
    const page = await freshPage();
    await page.goto(`${server.origin}/invitation?code=X`);
    await page.waitForURL(`${server.origin}/auth`, WAIT);
    await logIn(page, account);
    await page.waitForURL(`${server.origin}/invitation?code=X`, WAIT);
    // A made-up code: the invitation page shows its invalid state.
    await page.getByTestId('invitation-expired').filter({ visible: true }).waitFor(WAIT);
    await page.close();
  });

  it('opening another organization of the member sends exactly one forced INIT_APP for it', async () => {
    const account = await accountWithOrganization('two');
    const session = await signUp(account.email, account.password).catch(() => null);
    assert.equal(session, null, 'the account exists already');
    const login = await fetch(
      `http://127.0.0.1:${settings.ports.auth}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
      {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ ...account, returnSecureToken: true }),
      },
    ).then((response) => response.json());
    const second = await callable(login.idToken, 'dailyOrganization', {
      type: 'ORGANIZATION_CREATE',
      name: 'Second team',
      attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: '', values: '', goals: [] }] },
    });
    const page = await freshPage();
    await page.goto(`${server.origin}/auth`);
    await logIn(page, account);
    await page.waitForURL(/\/app\/my-day$/, WAIT);
    await page.goto(`${server.origin}/${account.organizationId}/app/my-day`);
    await page.getByTestId('my-day').waitFor(WAIT);
    const calls = recordCalls(page);
    await page.goto(`${server.origin}/${second.id}/app/my-day`);
    await page.getByTestId('my-day').waitFor(WAIT);
    const inits = calls.filter((call) => call.data?.type === 'INIT_APP');
    assert.deepEqual(
      inits.map((call) => call.data.setOrganizationId),
      [second.id],
    );
    const state = await page.evaluate(() => window.__OSTRELLE_LOCAL__.dailyAppState());
    assert.equal(state.actual.activeOrganization.id, second.id);
    await page.close();
  });

  it('signs in with a local provider account in the browser', async () => {
    const page = await freshPage();
    const email = `provider-${Date.now()}@ostrelle.test`;
    page.on('dialog', (dialog) => dialog.accept(email));
    const calls = recordCalls(page);
    await page.goto(`${server.origin}/auth`);
    await page.getByTestId('auth-page').waitFor(WAIT);
    await page.getByText('Log in with Google').click();
    await page.waitForURL(/\/organizations$/, WAIT);
    assert.ok(calls.some((call) => call.name === 'accounts:signInWithIdp'));
    assert.equal(calls.filter((call) => call.data?.type === 'NOTIFY_USER_REGISTRATION').length, 1);
    await page.close();
  });

  it('finishes a provider sign-in by redirect: announces the new user once, then opens the organizations page', async () => {
    const page = await freshPage();
    const email = `redirect-${Date.now()}@ostrelle.test`;
    page.on('dialog', (dialog) => dialog.accept(email));
    const calls = recordCalls(page);
    await page.goto(`${server.origin}/auth?useRedirect=true`);
    await page.getByTestId('auth-page').waitFor(WAIT);
    let loads = 0;
    page.on('load', () => loads++);
    await page.getByText('Log in with Google').click();
    // The page is left for the provider and comes back already signed in.
    await page.waitForURL(/\/organizations$/, WAIT);
    assert.ok(loads >= 1, 'the sign-in did not leave the page');
    assert.ok(calls.some((call) => call.name === 'accounts:signInWithIdp'));
    assert.equal(calls.filter((call) => call.data?.type === 'NOTIFY_USER_REGISTRATION').length, 1);
    // Reloading the sign-in page now just forwards the signed-in user; nothing is announced again.
    await page.goto(`${server.origin}/auth?useRedirect=true`);
    await page.waitForURL(/\/organizations$/, WAIT);
    assert.equal(calls.filter((call) => call.data?.type === 'NOTIFY_USER_REGISTRATION').length, 1);
    await page.close();
  });

  it('under the desktop shell a provider button hands off to the system browser and leaves the form usable', async () => {
    const page = await freshPage();
    await page.addInitScript(() => {
      window.__invoked = [];
      window.__OSTRELLE_BRIDGE__ = {
        invoke: (cmd, args) => (window.__invoked.push({ cmd, args }), Promise.resolve(null)),
        transformCallback: () => 1,
        unregisterCallback: () => undefined,
        metadata: { currentWindow: { label: 'main' } },
      };
    });
    let popups = 0;
    page.on('popup', () => popups++);
    page.on('dialog', (dialog) => dialog.dismiss());
    await page.goto(`${server.origin}/`);
    await page.getByTestId('auth-page').waitFor(WAIT);
    await page.getByText('Log in with Microsoft').click();
    await page.waitForFunction(
      () => window.__invoked.some((call) => call.cmd === 'plugin:opener|open_url'),
      null,
      WAIT,
    );
    const opened = await page.evaluate(() => window.__invoked.filter((call) => call.cmd === 'plugin:opener|open_url'));
    assert.equal(opened.length, 1);
    assert.match(opened[0].args.url, /^https?:\/\/[^/]+\/\?desktopApp=true$/);
    assert.equal(popups, 0);
    assert.equal(await page.getByTestId('auth-submit').isEnabled(), true);
    await page.close();
  });
});
