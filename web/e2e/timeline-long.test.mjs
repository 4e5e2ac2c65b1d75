// A timeline longer than the screen in the built page against the local service: the notes masonry
// as rows arrive and grow, and the reaction skeletons of days scrolled away.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, signedInPage as signedIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const WAIT = { timeout: 20_000 };
const DAYS = 3;
const PER_DAY = 15;
const GAP = 20;

let server;
let browser;
let owner;
let organizationId;

const paragraph = (text) => ({ type: 'paragraph', content: [{ type: 'text', text }] });

before(async () => {
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('long-timeline');
  ({ id: organizationId } = await createOrganization(owner, `E2E long timeline ${Date.now()}`));
  const now = Date.now();
  for (let index = 0; index < DAYS * PER_DAY; index += 1) {
    const created = new Date(now - Math.floor(index / PER_DAY) * 86_400_000 - (index % PER_DAY) * 60_000);
    // Bodies of one to four paragraphs, so that the columns differ in height.
    const body = Array.from({ length: 1 + (index % 4) }, (_, line) => paragraph(`Update ${index}, line ${line}`));
    await owner.call('dailyCreate', {
      id: null,
      organizationId,
      title: `Update ${index}`,
      content: JSON.stringify({ type: 'doc', content: body }),
      attributes: { label: 'daily-update', daily: { type: 'today' } },
      permissions: 'organization',
      createdAt: created.toISOString(),
    });
  }
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The first wall's items, in order: column left edge, top and height inside the wall.
const wallItems = (page) =>
  page.evaluate(() => {
    const wall = document.querySelector('[data-testid="masonry-wall"]');
    const box = wall.getBoundingClientRect();
    return [...wall.querySelectorAll(':scope > .masonry-item')].map((item) => {
      const rect = item.getBoundingClientRect();
      return { left: Math.round(rect.left - box.left), top: rect.top - box.top, height: rect.height };
    });
  });

// The first day's wall holds all its items and has placed them for their present heights: its height is
// set by placing, and an item whose content still settles (a reaction row, a font) is placed again after
// its resize, so each item must sit under the one before it in its column.
const firstWallPlaced = (page) =>
  page.waitForFunction(
    ({ count, gap }) => {
      const wall = document.querySelector('[data-testid="masonry-wall"]');
      if (wall?.children.length !== count || wall.style.height === '') return false;
      const box = wall.getBoundingClientRect();
      const bottoms = new Map();
      return [...wall.children].every((item) => {
        const rect = item.getBoundingClientRect();
        const left = Math.round(rect.left - box.left);
        const above = bottoms.get(left);
        bottoms.set(left, rect.bottom - box.top);
        return Math.abs(rect.top - box.top - (above === undefined ? 0 : above + gap)) < 1;
      });
    },
    { count: PER_DAY, gap: GAP },
    WAIT,
  );

// A 400 px picture arrives in the first wall's first item.
const growFirstItem = (page) =>
  page.evaluate(() => {
    const picture = document.createElement('div');
    picture.style.height = '400px';
    document.querySelector('[data-testid="masonry-wall"] .masonry-item [data-testid="entry-body"]').append(picture);
  });

// Waits for the item under the first one in its column to sit 400 px lower than it did in `items`.
function belowFirstMoved(page, items) {
  const below = items.findIndex((item, index) => index > 0 && item.left === items[0].left);
  return page.waitForFunction(
    ({ below, top }) => {
      const children = document.querySelector('[data-testid="masonry-wall"]').children;
      return children[below].getBoundingClientRect().top - children[0].getBoundingClientRect().top >= top;
    },
    { below, top: items[below].top + 400 },
    WAIT,
  );
}

// Each item sits right under the one before it in its column, the gap between; the first of a column at 0.
function assertStacked(items) {
  const bottoms = new Map();
  for (const [index, item] of items.entries()) {
    const above = bottoms.get(item.left);
    const top = above === undefined ? 0 : above + GAP;
    assert.ok(Math.abs(item.top - top) < 1, `item ${index} sits at ${item.top}, not under its column's last at ${top}`);
    bottoms.set(item.left, item.top + item.height);
  }
  return bottoms;
}

describe('a long timeline against the local service', { timeout: 120_000 }, () => {
  it('the notes masonry puts each item in the shortest column, and a grown item keeps its column', async () => {
    const page = await signedIn(browser, server.origin, owner, `/${organizationId}/app/timeline`, {
      viewport: { width: 1200, height: 700 },
    });
    await firstWallPlaced(page);
    const items = await wallItems(page);
    const columns = [...new Set(items.map((item) => item.left))].sort((a, b) => a - b);
    assert.ok(columns.length >= 2, `the wall has ${columns.length} column(s)`);
    // The placement rule: in order, each item goes to the column that is shortest at that moment.
    const heights = new Map(columns.map((left) => [left, 0]));
    for (const [index, item] of items.entries()) {
      const shortest = columns.reduce((best, left) => (heights.get(left) < heights.get(best) ? left : best));
      assert.equal(item.left, shortest, `item ${index} is not in the shortest column`);
      heights.set(item.left, heights.get(item.left) + (heights.get(item.left) > 0 ? GAP : 0) + item.height);
    }
    assertStacked(items);

    // A picture arrives in the first item: the items below it move down, nobody changes column.
    await growFirstItem(page);
    await belowFirstMoved(page, items);
    const grown = await wallItems(page);
    assert.deepEqual(
      grown.map((item) => item.left),
      items.map((item) => item.left),
    );
    assert.ok(grown[0].height >= items[0].height + 400);
    const bottoms = assertStacked(grown);
    const wallHeight = await page.evaluate(
      () => document.querySelector('[data-testid="masonry-wall"]').getBoundingClientRect().height,
    );
    assert.ok(Math.abs(wallHeight - Math.max(...bottoms.values())) < 1, 'the wall is as tall as its tallest column');
    await page.close();
  });

  it('a day grown while the browser skipped it is placed again once it is back on screen', async () => {
    const page = await signedIn(browser, server.origin, owner, `/${organizationId}/app/timeline`, {
      viewport: { width: 1200, height: 700 },
    });
    await firstWallPlaced(page);
    const items = await wallItems(page);
    const scrollTo = (where) =>
      page.evaluate(async (where) => {
        const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
        const scroller = await content.getScrollElement();
        scroller.scrollTop = where === 'top' ? 0 : scroller.scrollHeight;
      }, where);
    // Down the list until the first day's contents are skipped.
    const firstWallSkipped = () =>
      !document.querySelector('[data-testid="masonry-wall"]').checkVisibility({ contentVisibilityAuto: true });
    for (let step = 0; step < 20 && !(await page.evaluate(firstWallSkipped)); step += 1) {
      await scrollTo('end');
      await page.waitForTimeout(200);
    }
    assert.ok(await page.evaluate(firstWallSkipped), 'the first day is still rendered at the end of the list');
    await growFirstItem(page);
    await scrollTo('top');
    await belowFirstMoved(page, items);
    assertStacked(await wallItems(page));
    await page.close();
  });

  it('a wall whose items keep their heights in their columns is still placed', async () => {
    // Three days of three one-line entries: giving such an item its column's width leaves its height as
    // it was, so no new height comes to place the wall.
    const writer = await account('short-timeline');
    const { id: shortId } = await createOrganization(writer, `E2E short timeline ${Date.now()}`);
    const noon = new Date();
    noon.setHours(12, 0, 0, 0);
    for (let index = 0; index < 9; index += 1) {
      await writer.call('dailyCreate', {
        id: null,
        organizationId: shortId,
        title: `Short ${index}`,
        content: JSON.stringify({ type: 'doc', content: [paragraph(`Short ${index}`)] }),
        attributes: { label: 'daily-update', daily: { type: 'today' } },
        permissions: 'organization',
        createdAt: new Date(noon.getTime() - Math.floor(index / 3) * 86_400_000 - (index % 3) * 60_000).toISOString(),
      });
    }
    const page = await signedIn(browser, server.origin, writer, `/${shortId}/app/timeline`, {
      viewport: { width: 1200, height: 700 },
    });
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="masonry-wall"]').length === 3,
      null,
      WAIT,
    );
    await page.evaluate(async () => {
      const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
      (await content.getScrollElement()).scrollTop = 1e6;
    });
    // Placed: each wall has its height, and its three items sit in two columns.
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('[data-testid="masonry-wall"]')].every((wall) => {
          const lefts = new Set([...wall.children].map((item) => Math.round(item.getBoundingClientRect().left)));
          return wall.style.height !== '' && wall.children.length === 3 && lefts.size === 2;
        }),
      null,
      WAIT,
    );
    await page.close();
  });

  it('the end of a list in view at load brings the next days without a scroll', async () => {
    // Tall enough that every revealed day still leaves the end in view.
    const page = await signedIn(browser, server.origin, owner, `/${organizationId}/app/timeline`, {
      viewport: { width: 1200, height: 6000 },
    });
    await page.waitForFunction(
      (days) => document.querySelectorAll('[data-testid="timeline-day"]').length === days,
      DAYS,
      WAIT,
    );
    await page.close();
  });

  for (const [name, path] of [
    ['My Day', 'my-day'],
    ['the notes timeline', 'timeline'],
  ]) {
    it(`${name}: reaction skeletons pulse only in days on screen, once the scroll rests`, async () => {
      // Reactions held back for the test, so the skeletons of entries that woke stay.
      let release;
      const held = new Promise((resolve) => {
        release = resolve;
      });
      const timeline = await signedIn(browser, server.origin, owner, `/${organizationId}/app/${path}`, {
        viewport: { width: 1200, height: 700 },
      });
      await timeline.route('**/dailyReactions', async (route) => {
        await held;
        await route.continue().catch(() => undefined);
      });
      await timeline.getByTestId('timeline-day').first().waitFor(WAIT);
      // Down the list a third of a screen at a time, so that every entry passes through the screen;
      // meanwhile, the skeletons pulsing at each step.
      const pulsingWhileScrolling = await timeline.evaluate(async (days) => {
        const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
        const scroller = await content.getScrollElement();
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const pulses = () =>
          document
            .getAnimations()
            .filter((animation) => animation.playState === 'running' && animation.animationName === 'pulse').length;
        // Counted only well inside the rest time after a step that moved: a stalled frame is a rest.
        const seen = [];
        let moved = -Infinity;
        for (let step = 0; step < 400; step += 1) {
          await frame();
          if (performance.now() - moved < 100) seen.push(pulses());
          const end = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2;
          if (end && document.querySelectorAll('[data-testid="timeline-day"]').length >= days) break;
          const before = scroller.scrollTop;
          scroller.scrollTop += scroller.clientHeight / 3;
          if (scroller.scrollTop !== before) moved = performance.now();
        }
        return seen;
      }, DAYS);
      assert.ok(pulsingWhileScrolling.length > 5, `the scroll took ${pulsingWhileScrolling.length} steps`);
      assert.deepEqual(
        pulsingWhileScrolling.filter((count) => count > 0),
        [],
        'skeletons pulse while the list scrolls',
      );
      // The scroll rests.
      await timeline.waitForTimeout(600);
      const state = await timeline.evaluate(() => {
        const onScreen = (element) => {
          const rect = element.getBoundingClientRect();
          return rect.bottom > 0 && rect.top < window.innerHeight;
        };
        const days = [...document.querySelectorAll('[data-testid="timeline-day"]')];
        const pulsing = new Set(
          document
            .getAnimations()
            .filter((animation) => animation.playState === 'running' && animation.animationName === 'pulse')
            .map((animation) => animation.effect.target),
        );
        return days.map((day) => ({
          onScreen: onScreen(day),
          skeletons: day.querySelectorAll('[data-testid="emoji-panel-skeleton"]').length,
          pulsing: [...day.querySelectorAll('[data-testid="emoji-panel-skeleton"]')].filter((node) => pulsing.has(node))
            .length,
        }));
      });
      release();
      const away = state.filter((day) => !day.onScreen);
      assert.ok(
        away.some((day) => day.skeletons > 0),
        `a day scrolled away still waits for its reactions: ${JSON.stringify(state)}`,
      );
      assert.deepEqual(
        away.map((day) => day.pulsing),
        away.map(() => 0),
        `skeletons pulse off screen: ${JSON.stringify(state)}`,
      );
      assert.ok(
        state.some((day) => day.onScreen && day.pulsing > 0),
        `the skeletons on screen pulse: ${JSON.stringify(state)}`,
      );
      await timeline.close();
    });
  }
});
