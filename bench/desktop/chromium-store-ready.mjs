// Chromium's half of the desktop store-ready benchmark: the same build, the same account.
//   node bench/desktop/chromium-store-ready.mjs EMAIL PASSWORD RUNS   (prints one JSON line)
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { serveDist } from '../../web/e2e/static-server.mjs';
import { storeReadyTimes } from '../web/store-ready.mjs';

const [email, password, runs] = process.argv.slice(2);
const server = await serveDist(fileURLToPath(new URL('../../web/dist/', import.meta.url)));
const browser = await launchBrowser();
try {
  console.log(JSON.stringify(await storeReadyTimes(browser.context, server.origin, { email, password }, Number(runs))));
} finally {
  await browser.close();
  await server.close();
}
