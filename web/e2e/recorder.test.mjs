// The meeting recorder in the built page against the local service: chunks are uploaded to the
// local transcriber, the meeting document is streamed from the local generator into the note, and
// the archive keeps the meeting. Chromium cannot run the desktop program, so the page gets a stand-in
// for its bridge that hands over real Ogg Vorbis files; the desktop suite drives the real program.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { startServer } from '../../tests/service_http/server.mjs';
import { accountWithOrganization, settings, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

// Installed before the page's own scripts: the commands answer as the program does, and every
// "audio_chunk" subscription is kept so the test can hand files over.
const DESKTOP_STAND_IN = () => {
  const callbacks = new Map();
  const listeners = [];
  let next = 1;
  window.__recorderTest = {
    calls: [],
    listening: () => listeners.length,
    deliver: (payload) => {
      for (const handler of listeners) callbacks.get(handler)?.({ event: 'audio_chunk', id: 1, payload });
    },
  };
  window.__OSTRELLE_BRIDGE__ = {
    invoke: async (cmd, args = {}) => {
      window.__recorderTest.calls.push(cmd);
      if (cmd === 'list_audio_devices') {
        return [
          { name: 'Test Microphone', id: 'Test Microphone', is_input: true },
          { name: 'System Audio', id: 'system:default', is_input: false },
        ];
      }
      if (cmd === 'plugin:event|listen') {
        if (args.event === 'audio_chunk') listeners.push(args.handler);
        return next++;
      }
      return null;
    },
    transformCallback: (callback) => {
      callbacks.set(next, callback);
      return next++;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    metadata: { currentWindow: { label: 'main' } },
  };
};

let server;
let browser;
let user;
let chunks;
let scratch;

function speechChunk(text, name) {
  const wav = join(scratch, `${name}.wav`);
  const ogg = join(scratch, `${name}.ogg`);
  execFileSync('espeak-ng', ['-w', wav, text]);
  execFileSync('oggenc', ['-Q', '-o', ogg, wav]);
  return [...readFileSync(ogg)];
}

async function notePage(path, size) {
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  if (size) await page.setViewportSize(size);
  await page.addInitScript(DESKTOP_STAND_IN);
  await signIn(page, server.origin, user);
  await page.goto(`${server.origin}${path}`);
  return page;
}

async function recorderPage(path = `/${user.organizationId}/app/note/new?type=note`, size = undefined) {
  const page = await notePage(path, size);
  // The recorder lives in the side panel's "Meetings" tab.
  await page.getByTestId('ai-tab-meetings').click(WAIT);
  await page.getByTestId('meeting-recorder').waitFor(WAIT);
  await page.waitForFunction(() => window.__recorderTest.listening() > 0, null, WAIT);
  return page;
}

const deliver = (page, chunk, source, timestamp) =>
  page.evaluate((payload) => window.__recorderTest.deliver(payload), { chunk, source, timestamp });
const bubbles = (page) => page.getByTestId('transcript-bubble');

before(async () => {
  const health = await fetch(`http://127.0.0.1:${settings.ports.ai}/ostrelle/voice`, { method: 'OPTIONS' }).catch(
    (error) => error,
  );
  if (!(health instanceof Response)) {
    throw new Error(
      `the local AI server does not answer on port ${settings.ports.ai}; start the service with its server built`,
    );
  }
  scratch = mkdtempSync(join(tmpdir(), 'ostrelle-recorder-'));
  chunks = {
    mic: speechChunk('Good morning everyone, we will ship on Friday.', 'mic'),
    system: speechChunk('The budget is approved.', 'system'),
  };
  server = await serveDist(dist);
  browser = await launchBrowser();
  user = await accountWithOrganization('recorder');
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe('the meeting recorder against the local service', { timeout: 400_000 }, () => {
  it('transcribes both sources, streams the meeting document into the note and archives it', async () => {
    const page = await recorderPage();
    await page.locator('.note-editor').click();
    await page.keyboard.type('Agenda from Anna');
    // The system file was captured later but is answered first; the mic text still comes first.
    await deliver(page, chunks.system, 'system_audio', Date.now() + 5_000);
    await deliver(page, chunks.mic, 'mic', Date.now());
    await bubbles(page).nth(1).waitFor(WAIT);
    assert.deepEqual(await bubbles(page).evaluateAll((nodes) => nodes.map((node) => node.dataset.source)), [
      'mic',
      'system_audio',
    ]);
    // The local transcriber's words on synthetic speech vary; that there are some is what counts.
    for (const text of await bubbles(page).allInnerTexts()) assert.ok(text.trim().length > 0, 'a bubble without text');
    if (shots) {
      mkdirSync(shots, { recursive: true });
      await page.getByTestId('meeting-recorder').screenshot({ path: join(shots, 'recorder-transcript-light.png') });
    }
    await page.getByTestId('create-document').click();
    await page.locator('.note-editor h2', { hasText: 'Action Items' }).waitFor(WAIT);
    const headings = await page.locator('.note-editor h2').allInnerTexts();
    assert.deepEqual(headings, ['Summary', 'Overview', 'Conclusions', 'Action Items']);
    assert.match(await page.locator('.note-editor').innerText(), /Agenda from Anna/);
    assert.equal(await bubbles(page).count(), 0, 'the transcript is cleared after a document');
    await page.getByTestId('recorder-view-archive').click();
    const card = page.getByTestId('archive-card').first();
    await card.waitFor(WAIT);
    assert.match(await card.innerText(), /2 transcriptions/);
    // The generated Markdown shows formatted, not as its raw marks.
    const summary = card.getByTestId('archive-summary');
    assert.equal(await summary.locator('h2', { hasText: 'Summary' }).count(), 1, 'the summary has its heading');
    assert.doesNotMatch(await summary.innerText(), /##/);
    await page.close();
  });

  it('asks before a reload or a close drops a created document that is not saved', async () => {
    const page = await recorderPage();
    await deliver(page, chunks.mic, 'mic', Date.now());
    await bubbles(page).first().waitFor(WAIT);
    await page.getByTestId('create-document').click();
    await page.locator('.note-editor h2', { hasText: 'Action Items' }).waitFor(WAIT);
    const asked = [];
    page.on('dialog', (dialog) => {
      asked.push(dialog.type());
      dialog.dismiss().catch(() => undefined);
    });
    // Staying keeps the page, and the document with it.
    const reloaded = page.evaluate(() => window.location.reload()).catch(() => undefined);
    await until(() => asked.length === 1, 'the leave prompt on reload');
    await reloaded;
    assert.deepEqual(asked, ['beforeunload']);
    assert.equal(await page.locator('.note-editor h2', { hasText: 'Action Items' }).count(), 1);
    await page.close({ runBeforeUnload: true });
    await until(() => asked.length === 2, 'the leave prompt on closing');
    assert.deepEqual(asked, ['beforeunload', 'beforeunload']);
    await page.close();
  });

  it('a refused generation says so, leaves the transcript and archives a card without "AI Summary"', async () => {
    const page = await recorderPage();
    // The real server refuses a request whose access value it does not know.
    await page.route('**/ostrelle/generate-text', (route) =>
      route.continue({
        headers: { ...route.request().headers(), authorization: 'not-the-signature' },
        postData: JSON.stringify({ ...route.request().postDataJSON(), options: { options: { signature: 'x' } } }),
      }),
    );
    await page.getByTestId('recorder-view-archive').click();
    const before = await page.getByTestId('archive-card').count();
    await page.getByTestId('recorder-view-recorder').click();
    await deliver(page, chunks.mic, 'mic', Date.now());
    await bubbles(page).first().waitFor(WAIT);
    const editorBefore = await page.locator('.note-editor').innerText();
    await page.getByTestId('create-document').click();
    await page.getByTestId('create-document').filter({ hasText: 'Create Document' }).waitFor(WAIT);
    assert.equal(await bubbles(page).count(), 1, 'the transcript stays for another try');
    assert.equal(await page.locator('.note-editor').innerText(), editorBefore, 'nothing is inserted');
    // The panel says so, as it does for the other failures.
    await page.getByTestId('recorder-error').getByText('Failed to create document. Please try again.').waitFor(WAIT);
    await page.getByTestId('recorder-view-archive').click();
    await page.waitForFunction(
      (count) => document.querySelectorAll('[data-testid="archive-card"]').length > count,
      before,
      WAIT,
    );
    assert.equal(await page.getByTestId('archive-card').first().getByTestId('archive-summary').count(), 0);
    await page.close();
  });

  it('a note opened to record on a narrow window opens its panel and starts recording by itself', async () => {
    const page = await notePage(`/${user.organizationId}/app/note/new?type=note&action=voice`, {
      width: 390,
      height: 844,
    });
    await page.getByTestId('recording-dot').waitFor(WAIT);
    assert.ok((await page.evaluate(() => window.__recorderTest.calls)).includes('start_recording'));
    await page.waitForFunction(() => !location.search.includes('action='), null, WAIT);
    await page.close();
  });

  // The note's own buttons are under the panel where it covers the whole page (phone width).
  const SIZES = [
    ['light', 1200, 700, ['entry-close', 'entry-save']],
    ['dark', 1200, 700, ['entry-close', 'entry-save']],
    ['light', 390, 844, []],
    ['dark', 390, 844, []],
  ];
  for (const [mode, width, height, noteControls] of SIZES) {
    it(`keeps its controls in view at ${width} × ${height} (${mode}) and scrolls only the transcript`, async () => {
      const page = await notePage(`/${user.organizationId}/app/note/new?type=note`, { width, height });
      await page.evaluate((name) => localStorage.setItem('ostrelle-color-mode', name), mode);
      await page.reload();
      // A narrow window opens the note with its panel closed.
      await page.getByTestId('ai-panel-button').or(page.getByTestId('ai-tab-meetings')).first().waitFor(WAIT);
      if (await page.getByTestId('ai-panel-button').isVisible()) await page.getByTestId('ai-panel-button').click();
      await page.getByTestId('ai-tab-meetings').click(WAIT);
      await page.waitForFunction(() => window.__recorderTest.listening() > 0, null, WAIT);
      // Each chunk comes back at once with a long line, so the transcript outgrows the panel.
      await page.route('**/ostrelle/voice', (route) =>
        route.fulfill({
          status: 200,
          contentType: 'application/json',
          body: JSON.stringify({
            text: 'We went through the budget line by line and agreed on the steps for the launch.',
          }),
        }),
      );
      const shot = (name) =>
        shots && page.screenshot({ path: join(shots, `recorder-${width}x${height}-${mode}-${name}.png`) });
      await shot('start');
      assert.deepEqual(await uncovered(page, ['recorder-main-button', 'ai-panel-close']), [], '"Start" is in view');
      await page.getByTestId('recorder-main-button').click();
      await page.getByTestId('recording-dot').waitFor(WAIT);
      for (let index = 0; index < 14; index += 1) {
        await deliver(page, chunks.mic, index % 2 ? 'mic' : 'system_audio', Date.now() + index);
      }
      await bubbles(page).nth(13).waitFor(WAIT);
      await shot('recording');
      const controls = [...noteControls, 'ai-panel-close', 'recorder-main-button', 'recording-dot'];
      assert.deepEqual(await uncovered(page, controls), [], 'the controls stay in view');
      const layout = await page.evaluate(() => {
        const element = (id) => document.querySelector(`[data-testid="${id}"]`);
        const rect = (id) => element(id).getBoundingClientRect();
        const scrolls = (box) => box.scrollHeight > box.clientHeight;
        const pageScroller = document
          .querySelector('ion-content.note-page-content')
          .shadowRoot.querySelector('.inner-scroll');
        const button = rect('recorder-main-button');
        const meter = element('level-meter');
        const box = meter.getBoundingClientRect();
        // The meter's middle row crosses every bar (each is centred): painted from one padding to the
        // other, and as much of it as 50 bars side by side with 1 px between them cover.
        const scale = meter.width / box.width;
        const middle = meter.getContext('2d').getImageData(0, meter.height >> 1, meter.width, 1).data;
        const painted = [];
        let covered = 0;
        for (let x = 0; x < meter.width; x += 1) {
          if (middle[x * 4 + 3] > 0) painted.push(x);
          covered += middle[x * 4 + 3] / (0.4 * 255) / scale;
        }
        const edges = [painted[0] / scale, (meter.width - 1 - painted.at(-1)) / scale];
        const barsDrawn =
          edges.every((edge) => Math.abs(edge - 8) <= 1) && Math.abs(covered - (box.width - 16 - 49)) <= 2;
        // Hit-testing follows the paint order: with the meter taking hits, the label's centre still
        // hits the label when the label is drawn over the meter.
        meter.style.pointerEvents = 'auto';
        const label = rect('recorder-main-label');
        const onTop = document.elementFromPoint(label.left + label.width / 2, label.top + label.height / 2);
        meter.style.pointerEvents = '';
        return {
          transcriptScrolls: scrolls(element('transcript')),
          pageScrolls: scrolls(pageScroller),
          panelScrolls: scrolls(element('ai-side-panel')),
          belowSettings: rect('transcript').top >= rect('recording-settings').bottom,
          meterInButton:
            box.width > 0 &&
            box.top >= button.top &&
            box.bottom <= button.bottom &&
            box.left >= button.left &&
            box.right <= button.right,
          barsDrawn,
          labelOverBars: element('recorder-main-label').contains(onTop),
        };
      });
      assert.deepEqual(layout, {
        transcriptScrolls: true,
        pageScrolls: false,
        panelScrolls: false,
        belowSettings: true,
        meterInButton: true,
        barsDrawn: true,
        labelOverBars: true,
      });
      // A chunk the transcriber cannot take yet is marked where its text will come, and one refused for
      // good shows its failure with "Try again"; the controls stay in view beside them.
      await page.unroute('**/ostrelle/voice');
      await page.route('**/ostrelle/voice', (route) =>
        route.request().postDataBuffer()?.includes(Buffer.from('MARK-REFUSED'))
          ? route.fulfill({ status: 401, contentType: 'application/json', body: '{"error":"Invalid signature"}' })
          : route.fulfill({
              status: 503,
              headers: { 'Retry-After': '60', 'Access-Control-Expose-Headers': 'Retry-After' },
              contentType: 'application/json',
              body: '{"error":"The transcriber is busy"}',
            }),
      );
      const marked = (text) => [...chunks.mic, ...Buffer.from(text)];
      // The refused one first: after a busy answer the page sends nothing until the pause it was given.
      const at = Date.now();
      await deliver(page, marked('MARK-REFUSED'), 'system_audio', at + 102);
      await page.getByTestId('transcript-failed').waitFor(WAIT);
      await deliver(page, marked('MARK-WAITING'), 'mic', at + 100);
      await deliver(page, marked('MARK-WAITING'), 'system_audio', at + 101);
      await page.waitForFunction(
        () => document.querySelector('[data-testid="transcript-pending"]')?.dataset.count === '2',
        null,
        WAIT,
      );
      await page.getByTestId('transcript-failed').scrollIntoViewIfNeeded();
      await shot('waiting-and-failed');
      assert.deepEqual(await uncovered(page, controls), [], 'the controls stay in view beside the marks');
      await page.close();
    });
  }

  it('a voice reply that is not JSON, or that never comes after the tries, adds no text and offers the chunk again', async () => {
    const page = await recorderPage();
    const warnings = [];
    page.on('console', (message) => {
      if (message.type() === 'warning') warnings.push(message.text());
    });
    let mode = 'not-json';
    await page.route('**/ostrelle/voice', (route) => {
      if (mode === 'not-json')
        return route.fulfill({ status: 200, contentType: 'application/json', body: '<html>busy</html>' });
      // Never answered: the page gives up on each try after 15 seconds, and on the chunk after three.
      if (mode === 'silent') return undefined;
      return route.continue();
    });
    await deliver(page, chunks.mic, 'mic', 1_000);
    await waitForWarning(warnings, /mic chunk at 1000/);
    mode = 'silent';
    await deliver(page, chunks.system, 'system_audio', 2_000);
    // Not recording: a chunk whose time limit runs out goes twice more, then fails with the limit's text.
    await page.getByTestId('transcript-pending').waitFor(WAIT);
    await waitForWarning(warnings, /system_audio chunk at 2000: Request timeout/, 90_000);
    assert.equal(await bubbles(page).count(), 0);
    const failed = page.getByTestId('transcript-failed');
    const [notJson, timedOut] = await failed.getByTestId('transcript-failure').allInnerTexts();
    assert.match(notJson, /^Transcription failed: .*JSON/);
    assert.equal(timedOut, 'Transcription failed: Request timeout');
    // The kept audio goes again on request, and its text takes the chunk's place.
    mode = 'answered';
    await failed.nth(1).getByTestId('transcript-retry').click();
    await bubbles(page).first().waitFor(WAIT);
    assert.deepEqual(await bubbles(page).evaluateAll((nodes) => nodes.map((node) => node.dataset.source)), [
      'system_audio',
    ]);
    assert.equal(await failed.count(), 1);
    await page.close();
  });

  it('a busy transcriber keeps the chunks waiting, marked, and their texts come later in order', async () => {
    // A transcriber of its own with one decoder that refuses what it cannot answer at once; the page's
    // uploads go to it, and long uploads from here keep its decoder busy.
    const busy = await startServer({
      binary: process.env.OSTRELLE_SERVER_BIN,
      speechEngine: 'pocketsphinx',
      speechDecoders: 1,
      replySeconds: 0.1,
      signature: settings.ai.signature,
    });
    const holder = new AbortController();
    let holders = [];
    try {
      // Two minutes of speech: each decode lasts long enough that the moment between two is rarely met.
      const sentence = 'The quarterly planning meeting covers the budget, the hiring plan and the release dates. ';
      const long = Buffer.from(speechChunk(sentence.repeat(25), 'long'));
      const post = (bytes, signal) => {
        const form = new FormData();
        form.append('file', new Blob([Buffer.from(bytes)], { type: 'audio/ogg; codecs=opus' }), 'audio.ogg');
        return fetch(`${busy.ai}/ostrelle/voice`, {
          method: 'POST',
          headers: { Authorization: settings.ai.signature },
          body: form,
          signal,
        });
      };
      // Two long uploads go on until released: one decodes, the other is refused and asks again, so
      // it takes the decoder as soon as the first one ends.
      const keepBusy = async () => {
        while (!holder.signal.aborted) {
          const status = await post(long, holder.signal)
            .then(async (reply) => (await reply.arrayBuffer(), reply.status))
            .catch(() => 0);
          if (status === 503) await new Promise((done) => setTimeout(done, 100));
        }
      };
      holders = [keepBusy(), keepBusy()];
      let refused = false;
      for (let attempt = 0; attempt < 200 && !refused; attempt += 1) {
        const probe = await post(chunks.mic);
        refused = probe.status === 503;
        await probe.arrayBuffer();
      }
      assert.ok(refused, 'the transcriber became busy');

      const page = await recorderPage();
      await page.route('**/ostrelle/voice', (route) => route.continue({ url: `${busy.ai}/ostrelle/voice` }));
      await page.getByTestId('recorder-main-button').click();
      await page.getByTestId('recording-dot').waitFor(WAIT);
      const refusal = page.waitForResponse(
        (reply) => reply.url().endsWith('/ostrelle/voice') && reply.status() === 503,
      );
      await deliver(page, chunks.mic, 'mic', Date.now());
      await deliver(page, chunks.system, 'system_audio', Date.now() + 1_000);
      await refusal;
      const mark = page.getByTestId('transcript-pending');
      await page.waitForFunction(
        () => document.querySelector('[data-testid="transcript-pending"]')?.dataset.count === '2',
        null,
        WAIT,
      );
      assert.match(await mark.innerText(), /2 chunks waiting/);
      assert.equal(await bubbles(page).count(), 0);
      if (shots)
        await page.getByTestId('meeting-recorder').screenshot({ path: join(shots, 'recorder-waiting-light.png') });
      // The decoder is free again: both files go once more, and their texts arrive in capture order.
      holder.abort();
      await bubbles(page).nth(1).waitFor({ timeout: 90_000 });
      assert.deepEqual(await bubbles(page).evaluateAll((nodes) => nodes.map((node) => node.dataset.source)), [
        'mic',
        'system_audio',
      ]);
      assert.equal(await mark.count(), 0);
      assert.equal(await page.getByTestId('transcript-failed').count(), 0);
      await page.getByTestId('recorder-main-button').click();
      await page.close();
    } finally {
      holder.abort();
      await Promise.all(holders);
      await busy.stop();
    }
  });

  it("shows only the signed-in user's meetings of the organization, and clears only those", async () => {
    const page = await recorderPage();
    await page.getByTestId('recorder-view-archive').click();
    await page.getByTestId('archive-card').first().waitFor(WAIT);
    const mine = await page.getByTestId('archive-card').count();
    assert.ok(mine >= 2, `the two meetings archived above are listed (${mine})`);
    const other = await accountWithOrganization('recorder-other');
    const previous = user;
    user = other;
    const otherPage = await recorderPage(`/${other.organizationId}/app/note/new?type=note`);
    await otherPage.getByTestId('recorder-view-archive').click();
    await otherPage.getByTestId('archive-empty').waitFor(WAIT);
    await otherPage.close();
    user = previous;
    const again = await recorderPage();
    await again.getByTestId('recorder-view-archive').click();
    await again.getByTestId('archive-card').first().waitFor(WAIT);
    assert.equal(await again.getByTestId('archive-card').count(), mine);
    if (shots)
      await again.getByTestId('meeting-recorder').screenshot({ path: join(shots, 'recorder-archive-light.png') });
    await again.getByTestId('archive-delete').first().click();
    await again.waitForFunction(
      (count) => document.querySelectorAll('[data-testid="archive-card"]').length === count - 1,
      mine,
      WAIT,
    );
    await again.getByTestId('archive-clear-all').click();
    await again.locator('ion-alert button.alert-confirm').click();
    await again.getByTestId('archive-empty').waitFor(WAIT);
    await again.close();
    await page.close();
  });
});

// The elements (by test id) that are not wholly inside the window or not on top at their centre.
async function uncovered(page, ids) {
  return page.evaluate(
    (list) =>
      list.filter((id) => {
        const element = document.querySelector(`[data-testid="${id}"]`);
        if (!element) return true;
        const box = element.getBoundingClientRect();
        const inside = box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
        const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return !inside || !element.contains(top);
      }),
    ids,
  );
}

async function waitForWarning(warnings, pattern, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  while (!warnings.some((line) => pattern.test(line))) {
    if (Date.now() > deadline) assert.fail(`no console warning matching ${pattern}; saw ${JSON.stringify(warnings)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
