// Prints a short WebM clip (VP8, 480 × 270, a moving bar) as base64, recorded by Debian's Chromium
// from a canvas, for the editor screenshots in the program.
import { launchBrowser } from '../../web/e2e/browser.mjs';
import { recordClip } from '../../web/e2e/clip.mjs';

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  console.log(await recordClip(page, { width: 480, height: 270, seconds: 1.5 }));
} finally {
  await browser.close();
}
