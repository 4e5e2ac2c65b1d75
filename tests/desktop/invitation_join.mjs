// The browser half of joining by invitation, in Debian's Chromium: opens the invitation link at the
// local service's web app, signs in there as the invited user, joins, and prints the team's id (from
// the My Day address the page lands on) as JSON on stdout.
//
// Usage: node invitation_join.mjs EMAIL PASSWORD LINK   (OSTRELLE_SETTINGS names the local service)
import { launchBrowser } from '../../web/e2e/browser.mjs';

const [email, password, link] = process.argv.slice(2);
const WAIT = { timeout: 30_000 };
// A page the app navigated to within itself may stand twice in the document, once hidden.
const shown = (page, testId) => page.getByTestId(testId).filter({ visible: true }).last();
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(link);
  await shown(page, 'auth-page').waitFor(WAIT);
  await shown(page, 'field-email').locator('input').fill(email);
  await shown(page, 'field-password').locator('input').fill(password);
  await shown(page, 'auth-submit').click();
  await shown(page, 'invitation-valid').waitFor(WAIT);
  const organizationName = (await shown(page, 'invitation-organization').textContent()).trim();
  await shown(page, 'invitation-join').click();
  await page.waitForURL(/\/app\/my-day/, WAIT);
  const organizationId = new URL(page.url()).pathname.split('/')[1];
  process.stdout.write(JSON.stringify({ organizationId, organizationName }) + '\n');
} finally {
  await browser.close();
}
