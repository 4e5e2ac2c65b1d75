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
