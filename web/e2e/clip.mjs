// A short real WebM clip (VP8, a moving white bar on a blue-to-orange canvas), recorded by the
// page's own Chromium and returned as base64.
export function recordClip(page, { width = 320, height = 180, seconds = 1 } = {}) {
  return page.evaluate(
    async ({ width, height, seconds }) => {
      const canvas = Object.assign(document.createElement('canvas'), { width, height });
      const context = canvas.getContext('2d');
      const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm;codecs=vp8' });
      const parts = [];
      recorder.ondataavailable = (event) => parts.push(event.data);
      const stopped = new Promise((resolve) => (recorder.onstop = resolve));
      recorder.start();
      const started = performance.now();
      const bar = { width: width / 12, height: height / 4 };
      await new Promise((resolve) => {
        const frame = () => {
          const t = (performance.now() - started) / 1000;
          const gradient = context.createLinearGradient(0, 0, width, height);
          gradient.addColorStop(0, '#3b5bdb');
          gradient.addColorStop(1, '#e8590c');
          context.fillStyle = gradient;
          context.fillRect(0, 0, width, height);
          context.fillStyle = '#ffffff';
          const x = ((t * width) / 2) % (width + bar.width);
          context.fillRect(x - bar.width, (height - bar.height) / 2, bar.width, bar.height);
          if (t < seconds) requestAnimationFrame(frame);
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
    },
    { width, height, seconds },
  );
}
