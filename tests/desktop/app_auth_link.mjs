// The browser half of the desktop hand-off, in Debian's Chromium: signs in on the web client's own
// start page reached with "desktopApp=true", opens the hand-off address again as the desktop's social
// button would, and prints the app-auth page's "Open desktop app" link as JSON on stdout.
//
// Usage: node app_auth_link.mjs EMAIL PASSWORD [HAND-OFF]   (OSTRELLE_SETTINGS names the local service)
// HAND-OFF: the address the program gave the system browser; without it, web/dist is served here.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';

const [email, password, given] = process.argv.slice(2);
const dist = fileURLToPath(new URL('../../web/dist/', import.meta.url));
const WAIT = { timeout: 30_000 };
const server = given ? null : await serveDist(dist);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const handOff = given ?? `${server.origin}/?desktopApp=true`;
  await page.goto(handOff);
  await page.getByTestId('auth-page').waitFor(WAIT);
  await page.locator('[data-testid="field-email"] input').fill(email);
  await page.locator('[data-testid="field-password"] input').fill(password);
  await page.getByTestId('auth-submit').click();
  await page.waitForURL(/\/app\/my-day/, WAIT);
  await page.goto(handOff);
  await page.waitForURL(/\/app\/user\/app-auth$/, WAIT);
  const link = page.locator('a.open-desktop-app').filter({ visible: true }).last();
  await link.waitFor(WAIT);
  const href = await link.getAttribute('href');
  const organizationId = new URL(page.url()).pathname.split('/')[1];
  process.stdout.write(JSON.stringify({ href, organizationId, heading: await page.locator('h1').filter({ visible: true }).last().textContent() }) + '\n');
} finally {
  await browser.close();
  await server?.close();
}
