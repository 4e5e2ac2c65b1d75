// Notes in the built page against the local service: create, edit and reload; images and a video
// uploaded into a note, the video played from ranged requests; delete with undo and for good; and the
// rights of another member, checked through the page's own callables and by calling them directly.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync } from 'node:zlib';
import { launchBrowser } from './browser.mjs';
import { recordClip } from './clip.mjs';
import {
  account,
  createOrganization,
  joinOrganization,
  pasteFile,
  requireServer,
  settings,
  signedInPage as signedIn,
} from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const TOO_LARGE = 'File is too large and has been excluded. The maximum allowed limit is 100 MB.';

// A 480 × 270 PNG with a colour gradient, so the screenshots show a picture.
function gradientPng(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      rows.set([Math.round((255 * x) / width), 120, Math.round((255 * y) / height)], at);
    }
  }
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([
    signature,
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
const PICTURE = gradientPng(480, 270).toString('base64');

let server;
let browser;
let owner;
let member;
let organizationId;

async function callError(promise) {
  try {
    await promise;
  } catch (error) {
    return error.message;
  }
  assert.fail('the call succeeded');
}

const fetchData = (user, ids) =>
  user.call('dailyInit', { type: 'FETCH_DATA', setOrganizationId: organizationId, widgets: ids, workspaces: [] });
const initApp = (user) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' });

async function signedInPage(user, path) {
  const page = await signedIn(browser, server.origin, user, path);
  await page.getByTestId('entry-create-content').waitFor(WAIT);
  return page;
}

async function typeInto(locator, text) {
  await locator.click();
  await locator.page().keyboard.press('End');
  await locator.page().keyboard.type(text);
}

before(async () => {
  // Uploads and search need the storage/AI/search server beside the emulators.
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('owner');
  member = await account('member');
  ({ id: organizationId } = await createOrganization(owner, `E2E notes ${Date.now()}`));
  await joinOrganization(owner, member, organizationId);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('notes against the local service', { timeout: 300_000 }, () => {
  let noteId;

  it('creates a note, edits it, and shows the edit after a reload', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/new?type=note`);
    await typeInto(page.getByTestId('title-editor'), 'Launch plan');
    await typeInto(page.locator('.note-editor'), 'First draft');
    await page.getByTestId('entry-save').click();
    // A saved entry closes the editor; the note page then leads back to My Day.
    await page.waitForURL(/\/app\/my-day/, WAIT);
    noteId = await until(
      async () => (await initApp(owner)).posts.find((post) => post.title === 'Launch plan')?.id,
      'the new note',
    );
    const [row] = (await fetchData(owner, [noteId])).widgets;
    assert.equal(row.exists, true);
    assert.equal(row.data.title, 'Launch plan');
    assert.equal(row.data.contentAsString, 'First draft');
    assert.equal(row.data.ownerId, owner.uid);
    assert.equal(row.data.source, 'daily');

    await page.goto(`${server.origin}/${organizationId}/app/note/${noteId}`);
    await page.locator('.note-editor').filter({ hasText: 'First draft' }).waitFor(WAIT);
    await typeInto(page.locator('.note-editor'), ', then the final one');
    await page.getByTestId('entry-save').click();
    await until(
      async () =>
        (await fetchData(owner, [noteId])).widgets[0].data.contentAsString === 'First draft, then the final one',
      'the saved edit',
    );
    await page.goto(`${server.origin}/${organizationId}/app/note/${noteId}`);
    await page.locator('.note-editor').filter({ hasText: 'First draft, then the final one' }).waitFor(WAIT);
    assert.ok((await initApp(owner)).posts.some((post) => post.id === noteId));
    await page.close();
  });

  it("uploads a pasted image into the note and refuses an oversized file and another organization's folder", async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/${noteId}`);
    await page.locator('.note-editor').filter({ hasText: 'final one' }).waitFor(WAIT);
    await pasteFile(page, { name: 'picture.png', type: 'image/png', base64: PICTURE });
    const image = page.locator('.media-box img');
    await image.waitFor(WAIT);
    const src = await image.getAttribute('src');
    assert.match(
      src,
      new RegExp(
        `^http://localhost:${settings.ports.storage}/v0/b/.+organizations%2F${organizationId}%2Fposts%2F${owner.uid}%2F[0-9a-f-]{36}-picture\\.png`,
      ),
    );
    assert.equal((await fetch(src)).status, 200);

    await pasteFile(page, { name: 'huge.png', type: 'image/png', size: 104_857_601 });
    await page.locator('ion-toast').filter({ hasText: TOO_LARGE }).waitFor(WAIT);
    assert.equal(await page.locator('.media-box img').count(), 1);

    const elsewhere = await page.evaluate(
      (target) => window.__OSTRELLE_ENTRIES__.upload(target, 'x.png', 'image/png', 10, 'image'),
      'another-organization',
    );
    assert.deepEqual(elsewhere, { error: 'Failed to upload image' });
    const over = await page.evaluate(
      (target) => window.__OSTRELLE_ENTRIES__.upload(target, 'x.png', 'image/png', 104_857_601, 'image'),
      organizationId,
    );
    assert.deepEqual(over, { error: TOO_LARGE });

    // In an editable editor the image can be selected and aligned.
    await image.click();
    await page.locator('.media-align-bar [data-align="right"]').click();
    await page.getByTestId('entry-save').click();
    await until(async () => {
      const document = JSON.parse((await fetchData(owner, [noteId])).widgets[0].data.contentAsJsonString);
      const stored = JSON.stringify(document);
      return stored.includes('"wrapperStyle":"display: flex; justify-content: flex-end;"') && stored.includes(src);
    }, 'the aligned image in the stored document');
    await page.goto(`${server.origin}/${organizationId}/app/note/${noteId}`);
    await page.locator('.media-box img').waitFor(WAIT);
    if (shots) await screenshots(page);
    await page.close();
  });

  it('uploads an image and a short video into a note; the video plays from a ranged request', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/${noteId}`);
    await page.locator('.note-editor').filter({ hasText: 'final one' }).waitFor(WAIT);
    const clip = await recordClip(page);
    const clipBytes = Buffer.from(clip, 'base64');
    assert.ok(clipBytes.length > 100, 'the recorded clip is empty');
    // The caret at the start of the text, clear of the image the previous case left in the paragraph.
    const text = {
      locator: page.locator('.note-editor p').filter({ hasText: 'final one' }),
      options: { position: { x: 2, y: 8 } },
    };
    await pasteFile(page, { name: 'second.png', type: 'image/png', base64: PICTURE }, text);
    await page.locator('.media-box img').nth(1).waitFor(WAIT);
    await pasteFile(page, { name: 'clip.webm', type: 'video/webm', base64: clip }, text);
    const video = page.locator('.media-box video');
    await video.waitFor(WAIT);
    const src = await video.getAttribute('src');
    assert.match(
      src,
      new RegExp(
        `^http://localhost:${settings.ports.storage}/v0/b/.+organizations%2F${organizationId}%2Fposts%2F${owner.uid}%2F[0-9a-f-]{36}-clip\\.webm.*alt=media`,
      ),
    );
    await page.getByTestId('entry-save').click();
    await until(async () => {
      const document = JSON.parse((await fetchData(owner, [noteId])).widgets[0].data.contentAsJsonString);
      const nodes = [];
      const walk = (node) => (nodes.push(node), (node.content ?? []).forEach(walk));
      walk(document);
      return (
        nodes.some((node) => node.type === 'video' && node.attrs?.src === src) &&
        nodes.filter((node) => node.type === 'image').length === 2
      );
    }, 'the video and both images in the stored document');

    // After a reload the page loads the video from Storage itself, and Storage answers its byte range.
    const answers = [];
    page.on('response', async (response) => {
      if (response.url() !== src) return;
      answers.push({ range: (await response.request().allHeaders()).range, status: response.status() });
    });
    await page.goto(`${server.origin}/${organizationId}/app/note/${noteId}`);
    await page.locator(`.media-box video[src="${src}"]`).waitFor(WAIT);
    assert.equal(await page.locator('.media-box img').count(), 2);
    const played = await page.evaluate(async (url) => {
      const element = [...document.querySelectorAll('.media-box video')].find((item) => item.src === url);
      element.muted = true;
      await element.play();
      return element.readyState;
    }, src);
    assert.ok(played >= 2, `the video's readyState is ${played}`);
    await page.waitForFunction(
      (url) => [...document.querySelectorAll('.media-box video')].find((item) => item.src === url)?.currentTime > 0,
      src,
      WAIT,
    );
    await until(
      () => answers.some(({ range, status }) => /^bytes=\d+-/.test(range ?? '') && status === 206),
      "Storage's partial answer to the page's ranged media request",
    );

    const reply = await fetch(src, { headers: { Range: 'bytes=0-99' } });
    assert.equal(reply.status, 206);
    assert.equal(reply.headers.get('content-range'), `bytes 0-99/${clipBytes.length}`);
    const head = Buffer.from(await reply.arrayBuffer());
    assert.equal(head.length, 100);
    assert.deepEqual(head, clipBytes.subarray(0, 100));
    const tail = await fetch(src, { headers: { Range: `bytes=${clipBytes.length - 10}-` } });
    assert.equal(tail.status, 206);
    assert.deepEqual(Buffer.from(await tail.arrayBuffer()), clipBytes.subarray(-10));
    await page.close();
  });

  it('another member cannot change or delete the entry, even by calling the callables directly', async () => {
    assert.equal((await fetchData(member, [noteId])).widgets[0].exists, true);
    const change = await callError(
      member.call('dailyCreate', { id: noteId, organizationId, title: 'taken over', content: '{"type":"doc"}' }),
    );
    assert.match(change, /PERMISSION_DENIED|permission/i);
    const removal = await callError(member.call('dailyInit', { type: 'REMOVE_WIDGET', widgets: [noteId] }));
    assert.match(removal, /PERMISSION_DENIED|permission/i);
    const page = await signedInPage(member, `/${organizationId}/app/note/${noteId}`);
    await page.locator('.note-editor').filter({ hasText: 'final one' }).waitFor(WAIT);
    assert.equal(await page.getByTestId('entry-save').count(), 0);
    assert.equal(await page.getByTestId('entry-delete').count(), 0);
    assert.equal(await page.getByTestId('entry-actions').count(), 0);
    await page.close();
    assert.equal((await fetchData(owner, [noteId])).widgets[0].data.title, 'Launch plan');
  });

  it("another member's link cannot lay itself over the page", async () => {
    const overlay = 'fixed inset-0 z-50 block w-full h-full bg-white';
    const link = {
      type: 'link',
      attrs: { href: 'https://x.test/', class: overlay, target: '_self', style: 'inset:0' },
    };
    const {
      widget: { id },
    } = await member.call('dailyCreate', {
      id: null,
      organizationId,
      title: 'Planted link',
      content: JSON.stringify({
        type: 'doc',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'read me', marks: [link] }] }],
      }),
      attributes: { label: '__uncategorized', daily: { type: 'note' } },
      permissions: 'organization',
    });
    const page = await signedInPage(owner, `/${organizationId}/app/note/${id}`);
    const anchor = page.locator('.note-editor a', { hasText: 'read me' });
    await anchor.waitFor(WAIT);
    assert.deepEqual(await anchor.evaluate((element) => element.getAttributeNames().sort()), ['href', 'rel', 'target']);
    assert.equal(await anchor.getAttribute('target'), '_blank');
    // The middle of the window is not the link.
    const covered = await page.evaluate(() =>
      Boolean(document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('.note-editor a')),
    );
    assert.equal(covered, false);
    await page.close();
  });

  it('a private-channel entry is invisible to another member in INIT_APP, FETCH_DATA and search', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/new?type=note&labelId=private-meeting-notes`);
    await typeInto(page.getByTestId('title-editor'), 'Salary talk');
    await typeInto(page.locator('.note-editor'), 'confidential words');
    await page.getByTestId('entry-save').click();
    await page.waitForURL(/\/app\/my-day/, WAIT);
    const privateId = await until(
      async () => (await initApp(owner)).posts.find((post) => post.title === 'Salary talk')?.id,
      'the private note',
    );
    await page.close();
    const [mine] = (await fetchData(owner, [privateId])).widgets;
    assert.equal(mine.data.permissions, 'private');

    assert.equal(
      (await initApp(member)).posts.some((post) => post.id === privateId),
      false,
    );
    assert.deepEqual((await fetchData(member, [privateId])).widgets, [{ id: privateId, exists: false }]);
    const search = async (user) => {
      const key = (await initApp(user)).search.searchToken.publicToken;
      const query = new URLSearchParams({ q: 'confidential', query_by: 'title,contentAsString' });
      const reply = await fetch(
        `http://127.0.0.1:${settings.ports.search}/collections/widget/documents/search?${query}`,
        {
          headers: { 'X-TYPESENSE-API-KEY': key },
        },
      );
      assert.equal(reply.status, 200);
      return (await reply.json()).hits.map((hit) => hit.document.id);
    };
    assert.deepEqual(
      await until(
        async () => ((await search(owner)).includes(privateId) ? [privateId] : null),
        "the owner's search hit",
      ),
      [privateId],
    );
    assert.deepEqual(await search(member), []);
  });

  it('deletes with undo, and then for good', async () => {
    const page = await signedInPage(owner, `/${organizationId}/app/note/${noteId}`);
    await page.getByTestId('entry-actions').click();
    await page.getByTestId('widget-action-delete').click();
    const toast = page.locator('ion-toast').filter({ hasText: 'Deleting: Launch plan' });
    await toast.waitFor(WAIT);
    await toast.getByRole('button', { name: 'Undo' }).click();
    await toast.waitFor({ state: 'detached', timeout: 20_000 });
    assert.equal((await fetchData(owner, [noteId])).widgets[0].exists, true);

    await page.goto(`${server.origin}/${organizationId}/app/note/${noteId}`);
    await page.getByTestId('entry-actions').click();
    await page.getByTestId('widget-action-delete').click();
    await page
      .locator('ion-toast')
      .filter({ hasText: 'Deleting: Launch plan' })
      .getByRole('button', { name: 'Dismiss' })
      .click();
    await until(async () => !(await fetchData(owner, [noteId])).widgets[0].exists, 'the deletion');
    assert.equal(
      (await initApp(owner)).posts.some((post) => post.id === noteId),
      false,
    );
    await page.close();
  });
});

// The editor with an image, light and dark, at the window's size and a phone's.
async function screenshots(page) {
  await mkdir(shots, { recursive: true });
  for (const [width, height] of [
    [1200, 700],
    [390, 844],
  ]) {
    await page.setViewportSize({ width, height });
    for (const mode of ['light', 'dark']) {
      // The user's choice, as the settings page stores it; the page reads it when it starts.
      await page.evaluate((name) => localStorage.setItem('ostrelle-color-mode', name), mode);
      await page.reload();
      await page.locator('.media-box img').waitFor(WAIT);
      await page.waitForFunction((name) => document.documentElement.classList.contains(`${name}-mode`), mode, WAIT);
      const navigation = page.getByRole('button', { name: 'Hide navigation' });
      if (width < 640 && (await navigation.count()) > 0) await navigation.click();
      await page.locator('.media-box img').scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/editor-${width}x${height}-${mode}.png` });
    }
  }
}
