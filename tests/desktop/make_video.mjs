// Prints a short WebM clip (VP8, 480 × 270, a moving colour bar) as base64, recorded by Debian's
// Chromium from a canvas, for the editor screenshots in the program.
import { launchBrowser } from '../../web/e2e/browser.mjs';

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const base64 = await page.evaluate(async () => {
    const canvas = Object.assign(document.createElement('canvas'), { width: 480, height: 270 });
    const context = canvas.getContext('2d');
    const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm;codecs=vp8' });
    const parts = [];
    recorder.ondataavailable = (event) => parts.push(event.data);
    const stopped = new Promise((resolve) => (recorder.onstop = resolve));
    recorder.start();
    const started = performance.now();
    await new Promise((resolve) => {
      const frame = () => {
        const t = (performance.now() - started) / 1000;
        const gradient = context.createLinearGradient(0, 0, 480, 270);
        gradient.addColorStop(0, '#3b5bdb');
        gradient.addColorStop(1, '#e8590c');
        context.fillStyle = gradient;
        context.fillRect(0, 0, 480, 270);
        context.fillStyle = '#ffffff';
        context.fillRect(((t * 200) % 520) - 40, 100, 40, 70);
        if (t < 1.5) requestAnimationFrame(frame);
        else resolve();
      };
      frame();
    });
    recorder.stop();
    await stopped;
    const bytes = new Uint8Array(await new Blob(parts, { type: 'video/webm' }).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  console.log(base64);
} finally {
  await browser.close();
}
