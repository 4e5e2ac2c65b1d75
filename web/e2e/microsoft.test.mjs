// Microsoft in the built page against the local service and its stand-ins: signing in to the
// service with a Microsoft account, connecting the account's calendar and To Do through the real
// sign-in library (popup, PKCE, tokens in local storage), and reading today's events and tasks in
// the Microsoft context, beside the day's tasks and through the AI calendar tool.
import assert from 'node:assert/strict';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdir, readFile } from 'node:fs/promises';
import https from 'node:https';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { callable, requireServer, settings } from './local-service.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

let server;
let browser;
let appOrigin;
let organizationId;
const serviceEmail = `ms-${Date.now()}@ostrelle.test`;
const outlookEmail = `ada.${Date.now()}@contoso.test`;

let standInCertificate;

// Chromium trusts the stand-ins' certificate, made for this data directory, and no other.
async function standInCertificatePin() {
  const dataDir = process.env.OSTRELLE_DATA_DIR;
  assert.ok(dataDir, 'OSTRELLE_DATA_DIR names the running service’s data directory');
  standInCertificate = await readFile(join(dataDir, 'remotes', 'cert.pem'));
  const spki = new X509Certificate(standInCertificate).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

// The build's redirect address is on the web application's address; here the page is served
// elsewhere. The sign-in's last hop (the account page's answer, a redirect there with the reply in
// its fragment) is asked for here and sent on to the same path of this server instead.
async function sendRedirectHere(page) {
  const authority = await page.evaluate(() => window.__OSTRELLE_CONFIG__.microsoft.signInAddress);
  await page.context().route(
    (url) =>
      url.href.startsWith(authority) && url.pathname.endsWith('/authorize') && url.searchParams.has('login_email'),
    async (route) => {
      const answer = await new Promise((resolve, reject) =>
        https.get(route.request().url(), { ca: standInCertificate }, resolve).on('error', reject),
      );
      answer.resume();
      const location = new URL(answer.headers.location);
      assert.equal(location.origin, appOrigin);
      await route.fulfill({
        status: answer.statusCode,
        headers: { location: `${server.origin}${location.pathname}${location.search}${location.hash}` },
      });
    },
  );
}

async function newPage({ width = 1200, height = 700, dark = false } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await page.addInitScript((mode) => localStorage.setItem('ostrelle-color-mode', mode), dark ? 'dark' : 'light');
  return page;
}

const localDay = () => {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
};

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser({ args: [`--ignore-certificate-errors-spki-list=${await standInCertificatePin()}`] });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('Microsoft', { timeout: 240_000 }, () => {
  it('signs in to the service with a Microsoft account', async () => {
    const page = await newPage();
    page.on('dialog', (dialog) => dialog.accept(serviceEmail));
    await page.goto(`${server.origin}/auth`);
    await page.getByTestId('auth-page').waitFor(WAIT);
    appOrigin = new URL(await page.evaluate(() => window.__OSTRELLE_CONFIG__.appUrl)).origin;
    await page.getByText('Log in with Microsoft').click();
    await page.waitForURL(/\/organizations$/, WAIT);
    // The same Microsoft account through the Auth emulator's REST door, for the organization.
    const claims = JSON.stringify({
      sub: `local-microsoft-${serviceEmail}`,
      email: serviceEmail,
      email_verified: true,
    });
    const signedIn = await fetch(
      `http://127.0.0.1:${settings.ports.auth}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=local`,
      {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({
          postBody: `id_token=${encodeURIComponent(claims)}&providerId=microsoft.com`,
          requestUri: 'http://localhost',
          returnSecureToken: true,
        }),
      },
    ).then((response) => response.json());
    assert.equal(signedIn.email, serviceEmail);
    assert.equal(signedIn.isNewUser ?? false, false, 'the page made the account');
    const created = await callable(signedIn.idToken, 'dailyOrganization', {
      type: 'ORGANIZATION_CREATE',
      name: `E2E Microsoft ${Date.now()}`,
      attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: '', values: '', goals: [] }] },
    });
    organizationId = created.id;
    await page.close();
  });

  it('offers to connect below the day’s tasks while no Microsoft account is connected', async () => {
    const page = await newPage();
    await page.goto(`${server.origin}/${organizationId}/app/local/tasks`);
    await page.getByTestId('tasks-test-daily').waitFor(WAIT);
    await page.getByTestId('ms-connect-prompt').waitFor(WAIT);
    assert.equal(await page.getByTestId('ms-context').count(), 0);
    await page.getByTestId('ms-connect-prompt').click();
    await page.locator('ion-popover.popover-actions [data-testid="ms-connect"]').waitFor(WAIT);
    assert.equal((await page.getByTestId('ms-connect').textContent()).trim(), 'Connect Outlook Calendar');
    const button = await page.getByTestId('ms-connect').boundingBox();
    const popover = await page.locator('ion-popover.popover-actions .popover-content').boundingBox();
    assert.ok(button.x >= popover.x && button.x + button.width <= popover.x + popover.width, 'the button fits');
    if (shots) {
      await mkdir(shots, { recursive: true });
      await page.screenshot({ path: `${shots}/ms-connect-prompt-1200x700-light.png` });
    }
    await page.close();
    // A phone-width window gets a bottom sheet instead.
    const phone = await newPage({ width: 390, height: 844, dark: true });
    await phone.goto(`${server.origin}/${organizationId}/app/local/tasks`);
    await phone.getByTestId('ms-connect-prompt').click();
    await phone.locator('ion-modal [data-testid="ms-connect"]').waitFor(WAIT);
    // The sheet has risen to its stop: the whole button shows above the window's bottom edge.
    await phone.waitForFunction(
      () => {
        const box = document.querySelector('ion-modal [data-testid="ms-connect"]')?.getBoundingClientRect();
        return box && box.bottom <= window.innerHeight - 16 && box.top >= window.innerHeight * 0.7;
      },
      null,
      WAIT,
    );
    if (shots) await phone.screenshot({ path: `${shots}/ms-connect-prompt-390x844-dark.png` });
    await phone.close();
  });

  it('connects the account by popup and shows today’s calendar and To Do tasks', async () => {
    const page = await newPage();
    await page.goto(`${server.origin}/${organizationId}/app/local/microsoft`);
    await sendRedirectHere(page);
    await page.getByTestId('microsoft-test-connect').click();
    const connect = page.locator('ion-popover.popover-actions [data-testid="ms-connect"]');
    await connect.waitFor(WAIT);
    const [popup] = await Promise.all([page.waitForEvent('popup', WAIT), connect.click()]);
    await popup.getByTestId('ms-login-email').fill(outlookEmail);
    await popup.getByTestId('ms-login-next').click();
    await popup.waitForEvent('close', WAIT);

    const context = page.getByTestId('ms-context');
    await context.waitFor(WAIT);
    await page.locator('ion-popover.popover-actions').waitFor({ state: 'detached', ...WAIT });
    const rows = await page.getByTestId('ms-context-event').evaluateAll((links) =>
      links.map((link) => ({
        date: link.querySelector('[data-testid="ms-event-date"]').textContent.trim(),
        subject: link.querySelector('[data-testid="ms-event-subject"]').textContent,
        time: link.querySelector('[data-testid="ms-event-time"]').textContent.trim(),
        href: link.getAttribute('href'),
        target: link.getAttribute('target'),
        rel: link.getAttribute('rel'),
        height: link.getBoundingClientRect().height,
      })),
    );
    const bySubject = Object.fromEntries(rows.map((row) => [row.subject, row]));
    // The stand-in's times are in UTC; the page shows them in its own zone, the test's.
    const clock = (hours, minutes) => {
      const today = new Date();
      const at = new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth(), today.getUTCDate(), hours, minutes));
      return `${String(at.getHours()).padStart(2, '0')}:${String(at.getMinutes()).padStart(2, '0')}`;
    };
    assert.equal(bySubject['Team stand-up']?.time, `${clock(9, 0)} - ${clock(9, 30)}`);
    // A subject is text: its markup is shown, never made into elements.
    assert.equal(bySubject['Planning <b>Q1</b> & budget']?.time, `${clock(14, 0)} - ${clock(15, 0)}`);
    assert.equal(bySubject['Focus day']?.time, 'All day');
    assert.equal(await context.locator('b').count(), 0);
    const [year, month, day] = localDay().split('-');
    assert.ok(
      rows.some((row) => row.date === `${day}/${month}`),
      `an event of ${year}-${month}-${day}: ${JSON.stringify(rows)}`,
    );
    for (const row of rows) {
      assert.match(row.href, /^https:\/\//);
      assert.deepEqual([row.target, row.height], ['_blank', 40]);
      assert.match(row.rel, /\bnoopener\b/);
    }
    const tasks = await page.getByTestId('ms-context-task').allTextContents();
    assert.deepEqual(
      tasks.map((text) => text.trim()),
      ['Send the <i>quarterly</i> report', 'Review the onboarding notes', 'Book the meeting room'],
    );
    const stored = await page.evaluate(() => ({
      name: localStorage.getItem('msal.halvorn.email'),
      tokens: Object.keys(localStorage).filter((key) => key.includes('accesstoken')).length,
      session: Object.keys(sessionStorage).filter((key) => key.includes('accesstoken')).length,
    }));
    // The tokens are kept in local storage (the sign-in library keeps only their encryption key in a
    // session cookie).
    assert.deepEqual(stored, { name: outlookEmail, tokens: 1, session: 0 });
    await page.close();
  });

  it('a new page reads the account silently: the day’s tasks show its To Do without the calendar', async () => {
    const page = await newPage();
    let popups = 0;
    page.on('popup', () => popups++);
    await page.goto(`${server.origin}/${organizationId}/app/local/tasks`);
    const beside = page.getByTestId('ms-day-context');
    await beside.getByTestId('ms-context').waitFor(WAIT);
    await beside.getByTestId('ms-context-task').first().waitFor(WAIT);
    assert.equal(await beside.getByTestId('ms-context-task').count(), 3);
    assert.equal(await beside.getByTestId('ms-context-event').count(), 0);
    assert.equal(await page.getByTestId('ms-connect-prompt').count(), 0);
    assert.equal(popups, 0);
    await page.close();
  });

  it('the AI calendar tool reads the connected account’s calendars', async () => {
    const page = await newPage();
    await page.goto(`${server.origin}/${organizationId}/app/my-day`);
    await page.waitForFunction(() => window.__OSTRELLE_LOCAL__?.dailyAppState().initialized === true, null, WAIT);
    await page.waitForFunction(() => window.__OSTRELLE_AI__ !== undefined, null, WAIT);
    const result = await page.evaluate(
      (day) => window.__OSTRELLE_AI__.ask(`[[tool getUserMicrosoftCalendarEvents {"startDate": "${day}"}]]`),
      localDay(),
    );
    const message = result.context.find((entry) => entry.role === 'tool');
    assert.equal(message?.name, 'getUserMicrosoftCalendarEvents');
    const calendars = JSON.parse(message.content);
    assert.equal(calendars['calendar-default'].summary, outlookEmail);
    assert.equal(calendars['calendar-holidays'].summary, 'Team holidays');
    assert.ok(calendars['calendar-default'].events.some((event) => event.subject === 'Team stand-up'));
    await page.close();
  });

  it('the Microsoft context reads in light and dark, wide and narrow', async () => {
    if (shots) await mkdir(shots, { recursive: true });
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      for (const dark of [false, true]) {
        const page = await newPage({ width, height, dark });
        await page.goto(`${server.origin}/${organizationId}/app/local/microsoft`);
        await page.getByTestId('ms-context-task').first().waitFor(WAIT);
        await page.evaluate(() => document.fonts.ready);
        // Every row stays inside the window, its text light on dark and dark on light.
        const look = await page.getByTestId('ms-context').evaluate((context) => {
          const lightness = (colour) => {
            const [r, g, b] = colour.match(/\d+(\.\d+)?/g).map(Number);
            return (0.299 * r + 0.587 * g + 0.114 * b) / 255;
          };
          const rows = [
            ...context.querySelectorAll('[data-testid="ms-context-event"], [data-testid="ms-context-task"]'),
          ];
          return {
            right: Math.max(...rows.map((row) => row.getBoundingClientRect().right)),
            text: lightness(getComputedStyle(rows[0]).color),
          };
        });
        assert.ok(look.right <= width, `a row reaches ${look.right} in a ${width} wide window`);
        assert.ok(
          dark ? look.text > 0.7 : look.text < 0.3,
          `text lightness ${look.text} in ${dark ? 'dark' : 'light'}`,
        );
        const mode = dark ? 'dark' : 'light';
        if (shots) await page.screenshot({ path: `${shots}/ms-context-${width}x${height}-${mode}.png` });
        await page.goto(`${server.origin}/${organizationId}/app/local/tasks`);
        await page.getByTestId('ms-day-context').getByTestId('ms-context-task').first().waitFor(WAIT);
        await page.getByTestId('ms-day-context').scrollIntoViewIfNeeded();
        if (shots) await page.screenshot({ path: `${shots}/ms-day-context-${width}x${height}-${mode}.png` });
        await page.close();
      }
    }
  });

  it('the Teams entry page, outside Teams, sends a signed-in user to My Day and anyone else to the sign-in page', async () => {
    const page = await newPage();
    await page.goto(`${server.origin}/ms-teams`);
    await page.waitForURL(/\/app\/my-day$/, WAIT);
    await page.evaluate(() => window.__OSTRELLE_LOCAL__.signOut());
    await page.goto(`${server.origin}/ms-teams`);
    await page.getByTestId('auth-page').waitFor(WAIT);
    assert.equal(new URL(page.url()).pathname, '/');
    assert.equal(await page.getByTestId('ms-teams-sign-in').count(), 0);
    await page.close();
  });
});
