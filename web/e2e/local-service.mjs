// Talks to the running local service directly (REST), to prepare accounts for the page tests.
import { readFileSync } from 'node:fs';

const settingsPath = process.env.OSTRELLE_SETTINGS ?? new URL('../../emulators/settings.json', import.meta.url);
export const settings = JSON.parse(readFileSync(settingsPath, 'utf8'));
const base = (port) => `http://127.0.0.1:${port}`;

async function json(response, what) {
  const body = await response.json();
  if (!response.ok) throw new Error(`${what} failed: ${response.status} ${JSON.stringify(body)}`);
  return body;
}

export async function signUp(email, password) {
  const url = `${base(settings.ports.auth)}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  });
  return json(response, 'sign-up');
}

export async function callable(idToken, name, data) {
  const url = `${base(settings.ports.functions)}/${settings.projectId}/${settings.region}/${name}`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${idToken}` },
    body: JSON.stringify({ data }),
  });
  return (await json(response, name)).result;
}

/** A fresh account that belongs to one new organization. */
export async function accountWithOrganization(label) {
  const email = `${label}-${Date.now()}@ostrelle.test`;
  const password = 'local-e2e-password';
  const account = await signUp(email, password);
  const organizationName = `E2E ${label} ${Date.now()}`;
  const created = await callable(account.idToken, 'dailyOrganization', {
    type: 'ORGANIZATION_CREATE',
    name: organizationName,
    attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: '', values: '', goals: [] }] },
  });
  return { email, password, uid: account.localId, organizationName, organizationId: created.id };
}

/** Fails with a clear message unless the storage/AI/search server beside the emulators answers. */
export async function requireServer() {
  const health = await fetch(`${base(settings.ports.search)}/health`).catch((error) => error);
  if (!(health instanceof Response) || !health.ok) {
    throw new Error(
      `the local storage/AI/search server does not answer on port ${settings.ports.search}; start the service with its server built`,
    );
  }
}

async function authCall(method, body) {
  const url = `${base(settings.ports.auth)}/identitytoolkit.googleapis.com/v1/accounts:${method}?key=local`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return json(response, method);
}

/** Signs an existing account in; the reply carries its `idToken` and `localId`. */
export const signInWithPassword = (email, password) =>
  authCall('signInWithPassword', { email, password, returnSecureToken: true });

/**
 * A fresh registered account, with `call(name, data)` for the callables as that user. With a display
 * name, it signs in again afterwards, so the token carries the name the service records.
 */
export async function account(label, displayName) {
  const email = `${label}-${Date.now()}-${Math.random().toString(36).slice(2, 8)}@ostrelle.test`;
  const password = 'local-e2e-password';
  const signedUp = await signUp(email, password);
  let { idToken } = signedUp;
  if (displayName !== undefined) {
    await authCall('update', { idToken, displayName });
    ({ idToken } = await signInWithPassword(email, password));
  }
  await callable(idToken, 'dailyUser', { type: 'NOTIFY_USER_REGISTRATION', appName: 'ostrelle' });
  return {
    email,
    password,
    idToken,
    uid: signedUp.localId,
    displayName,
    call: (name, data) => callable(idToken, name, data),
  };
}

/** A new organization owned by `user`; the reply carries its `id`. */
export const createOrganization = (user, name) =>
  user.call('dailyOrganization', {
    type: 'ORGANIZATION_CREATE',
    name,
    attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: '', values: '', goals: [] }] },
  });

/** `member` joins the organization through an invitation of its owner. */
export async function joinOrganization(owner, member, organizationId) {
  const { invitations } = await owner.call('dailyInvitation', {
    type: 'INVITATION_CREATE',
    organizationId,
    force: false,
  });
  await member.call('dailyInvitation', { type: 'INVITATION_ACCEPT', code: invitations.at(-1).code });
}

// The page helpers below drive the built page of the local build, whose test hooks sign in and out.

/**
 * Signs `page` in as `user` on the page served at `origin`, leaving it on the start page;
 * `beforeSignIn(page)` runs once the previous user is signed out.
 */
export async function signIn(page, origin, user, { beforeSignIn } = {}) {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__OSTRELLE_LOCAL__ !== undefined, null, { timeout: 20_000 });
  // The browser profile keeps the last sign-in; each page starts as its own user.
  await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
  await beforeSignIn?.(page);
  await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), {
    email: user.email,
    password: user.password,
  });
}

/** A new page of `browser`, signed in as `user`, at `path`; page errors are logged. */
export async function signedInPage(browser, origin, user, path, { viewport } = {}) {
  const page = await browser.context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await signIn(page, origin, user);
  await page.goto(`${origin}${path}`);
  return page;
}

// Pastes files into the focused editor the way the clipboard hands them over; a click on `where`
// places the caret first (a click on an image selects it, and a paste then replaces it).
export async function pasteFile(page, { name, type, size, base64 }, where = { locator: page.locator('.note-editor') }) {
  await where.locator.click(where.options);
  await page.evaluate(
    ({ name, type, size, base64 }) => {
      const bytes = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) : new Uint8Array(size);
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name, { type }));
      document
        .querySelector('.note-editor')
        .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    },
    { name, type, size, base64 },
  );
}
