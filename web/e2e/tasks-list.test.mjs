// The tasks page and the search bar in the built page against the local service: drag between
// sections and reload, filters, search by tag, paging with "Load More", the search bar's answer,
// and a member of another organization who searches with his own key.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import {
  account,
  createOrganization,
  joinOrganization,
  requireServer,
  settings,
  signedInPage as signedIn,
} from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const SEARCH = `http://127.0.0.1:${settings.ports.search}`;

let server;
let browser;
let owner;
let member;
let outsider;
let organizationId;
let outsiderOrganizationId;

const CATEGORY = { TODO: 'Active', IN_PROGRESS: 'Active', COMPLETED: 'Completed', BACKLOG: 'Backlog' };

async function createTask(user, title, { status = 'TODO', assignee = [user.uid], tags = [] } = {}) {
  const reply = await user.call('dailyCreate', {
    id: null,
    organizationId,
    title,
    content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph' }] }),
    attributes: { daily: { type: 'task' } },
    permissions: 'organization',
    taskTags: tags.map((name) => ({ id: name, name, color: '#c24cfc' })),
    properties: {
      WORK: {
        status: { value: { id: status, category: CATEGORY[status] }, lastUpdateBy: user.uid },
        assignee: { value: assignee, lastUpdateBy: user.uid },
      },
    },
  });
  return reply.widget;
}

const initApp = (user, org = organizationId) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: org, appName: 'ostrelle' });

const signedInPage = (user, path, viewport) => signedIn(browser, server.origin, user, path, { viewport });

const tasksPath = (query = '') => `/${organizationId}/app/tasks${query}`;
const section = (page, key) => page.locator(`[data-tasks-section="${key}"]`);
const rowIds = (page, key) =>
  section(page, key)
    .locator('.tasks-item[data-id]')
    .evaluateAll((rows) => rows.map((row) => row.dataset.id));
const rowTitles = (page, key) => section(page, key).locator('.tasks-item-title > span.truncate').allTextContents();

async function dragRow(page, row, target) {
  const from = await row.boundingBox();
  const to = await target.boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 + 10, { steps: 3 });
  await page.mouse.move(to.x + to.width / 2, to.y + Math.min(to.height / 2, 30), { steps: 12 });
  await page.mouse.up();
}

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  [owner, member, outsider] = await Promise.all([account('owner'), account('member'), account('outsider')]);
  ({ id: organizationId } = await createOrganization(owner, `E2E tasks ${Date.now()}`));
  ({ id: outsiderOrganizationId } = await createOrganization(outsider, `E2E elsewhere ${Date.now()}`));
  await joinOrganization(owner, member, organizationId);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('the tasks page against the local service', { timeout: 170_000 }, () => {
  let dragged;
  let tagged;

  before(async () => {
    dragged = await createTask(owner, 'Write the release notes');
    tagged = await createTask(owner, 'Book the venue', { tags: ['offsite'] });
    await createTask(owner, 'Ship the installer', { status: 'COMPLETED' });
    await createTask(owner, 'Review the budget', { status: 'BACKLOG', assignee: [member.uid] });
    await createTask(member, 'Fix the login bug', { status: 'IN_PROGRESS', assignee: [member.uid] });
  });

  it('drags a task from Todo to In progress, and finds it there after a reload', async () => {
    const page = await signedInPage(owner, tasksPath());
    const row = section(page, 'toDo').locator(`.tasks-item[data-id="${dragged.id}"]`);
    await row.waitFor(WAIT);
    await dragRow(page, row, section(page, 'inProgress'));
    await section(page, 'inProgress').locator(`.tasks-item[data-id="${dragged.id}"]`).waitFor(WAIT);
    assert.equal((await rowIds(page, 'toDo')).includes(dragged.id), false);
    // The write reaches the service and its search index before the reload looks.
    await until(async () => {
      const { widgets } = await owner.call('dailyInit', {
        type: 'FETCH_DATA',
        setOrganizationId: organizationId,
        widgets: [dragged.id],
        workspaces: [],
      });
      return widgets[0]?.data?.properties?.WORK?.status?.value?.id === 'IN_PROGRESS';
    }, 'the status write');
    await page.reload();
    await section(page, 'inProgress').locator(`.tasks-item[data-id="${dragged.id}"]`).waitFor(WAIT);
    assert.equal((await rowIds(page, 'toDo')).includes(dragged.id), false);
    await page.close();
  });

  it('filters by assignee and status', async () => {
    const page = await signedInPage(owner, tasksPath());
    await section(page, 'completed').getByText('Ship the installer').waitFor(WAIT);
    assert.deepEqual(await rowTitles(page, 'backlog'), [], "the member's task is not on My tasks");
    await page.locator('.tasks-filters-button').click();
    await page.locator('.tasks-filters-people').click();
    await page.locator(`[data-testid="assignee-row"][data-uid="${member.uid}"]`).click();
    await section(page, 'backlog').getByText('Review the budget').waitFor(WAIT);
    await section(page, 'inProgress').getByText('Fix the login bug').waitFor(WAIT);
    await page.keyboard.press('Escape');
    await page.locator('[data-testid="user-assign-modal"]').waitFor({ state: 'detached', ...WAIT });
    await page.locator('.tasks-filters-status-Completed').click();
    await until(async () => (await section(page, 'toDo').count()) === 0, 'the other sections to hide');
    await section(page, 'completed').getByText('Ship the installer').waitFor(WAIT);
    assert.deepEqual(await rowTitles(page, 'completed'), ['Ship the installer']);
    assert.equal(
      await page.locator('.tasks-filters-button.border-heliotrope').count(),
      1,
      'the filter button is active',
    );
    await page.locator('.tasks-filters-clear').click();
    await section(page, 'toDo').waitFor(WAIT);
    await until(async () => (await rowTitles(page, 'backlog')).length === 0, 'the default filters again');
    assert.equal(await page.locator('.tasks-tab-mine.tasks-tab-active').count(), 1);
    // The sheet names itself and closes with its own button.
    const sheet = page.locator('ion-modal.tasks-filters-sheet');
    await sheet.getByRole('heading', { name: 'Filters' }).waitFor(WAIT);
    await sheet.getByTestId('tasks-filters-close').click();
    await sheet.waitFor({ state: 'detached', ...WAIT });
    await page.close();
  });

  it('searches a task by a tag name', async () => {
    const page = await signedInPage(owner, tasksPath());
    await section(page, 'toDo').locator(`.tasks-item[data-id="${tagged.id}"]`).waitFor(WAIT);
    await page.getByPlaceholder('Search tasks').fill('offsite');
    // Nothing else matches: the other sections empty out, and Todo keeps only the tagged task.
    await until(async () => {
      const ids = await rowIds(page, 'toDo');
      const others = [...(await rowIds(page, 'inProgress')), ...(await rowIds(page, 'completed'))];
      return ids.length === 1 && ids[0] === tagged.id && others.length === 0;
    }, 'only the tagged task');
    await page.getByPlaceholder('Search tasks').fill('');
    await section(page, 'completed').getByText('Ship the installer').waitFor(WAIT);
    await page.close();
  });

  it('pages through 60 tasks with "Load More" without duplicates or gaps', async () => {
    const created = [];
    for (let i = 1; i <= 60; i += 1) created.push((await createTask(member, `Paged task ${i}`)).id);
    const page = await signedInPage(member, tasksPath());
    const loadMore = section(page, 'toDo').locator('.tasks-load-more');
    await until(async () => (await rowIds(page, 'toDo')).length === 20, 'the first page');
    await loadMore.click();
    await until(async () => (await rowIds(page, 'toDo')).length === 40, 'the second page');
    await loadMore.click();
    await until(async () => (await rowIds(page, 'toDo')).length === 60, 'the third page');
    await loadMore.waitFor({ state: 'detached', ...WAIT });
    const ids = await rowIds(page, 'toDo');
    assert.equal(new Set(ids).size, 60);
    assert.deepEqual(ids, [...created].reverse(), 'newest update first, each task once');
    await page.close();
  });
});

describe('the search bar and search keys', { timeout: 120_000 }, () => {
  it('finds a note by a word of its text and shows the answer', async () => {
    const { widget } = await owner.call('dailyCreate', {
      id: null,
      organizationId,
      title: 'Harbour visit',
      content: JSON.stringify({
        type: 'doc',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'We toured the lighthouse at dawn' }] }],
      }),
      attributes: { label: '__uncategorized', daily: { type: 'note' } },
      permissions: 'organization',
    });
    const page = await signedInPage(member, `/${organizationId}/app/tasks`);
    const input = page.getByPlaceholder('Search anything');
    await input.waitFor(WAIT);
    await input.fill('lighthouse');
    const row = page.locator('.ai-search-row').filter({ hasText: 'Harbour visit' });
    await row.waitFor(WAIT);
    assert.match(await row.textContent(), /We toured the lighthouse at dawn\.\.\./);
    assert.match(await page.locator('.ai-search-answer').textContent(), /lighthouse[\s\S]*Harbour visit/);
    // A result opens the note page of that entry.
    await row.click();
    await page.waitForURL(`**/${organizationId}/app/note/${widget.id}`, WAIT);
    await page
      .getByTestId('entry-create-content')
      .filter({ hasText: 'We toured the lighthouse at dawn', visible: true })
      .first()
      .waitFor(WAIT);
    assert.equal(await input.inputValue().catch(() => ''), '');
    await page.close();
  });

  it('gives a member of another organization nothing of ours with his own key, even with a crafted filter_by', async () => {
    const key = (await initApp(outsider, outsiderOrganizationId)).search.searchToken.publicToken;
    const crafted = [
      '',
      `organizationId:=${organizationId}`,
      `organizationId:=${organizationId} || organizationId:=${outsiderOrganizationId}`,
      `(permissions:=organization) || ownerId:=${owner.uid}`,
      'id:!=nothing',
    ];
    for (const filter of crafted) {
      const query = new URLSearchParams({
        q: '*',
        query_by: 'title',
        per_page: '250',
        ...(filter ? { filter_by: filter } : {}),
      });
      const reply = await fetch(`${SEARCH}/collections/widget/documents/search?${query}`, {
        headers: { 'X-TYPESENSE-API-KEY': key },
      });
      assert.equal(reply.status, 200, filter);
      const hits = (await reply.json()).hits;
      assert.deepEqual(
        hits.filter((hit) => hit.document.organizationId === organizationId),
        [],
        filter,
      );
    }
    const conversational = await fetch(
      `${SEARCH}/multi_search?${new URLSearchParams({ q: 'lighthouse', conversation: 'true', conversation_model_id: 'local' })}`,
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-TYPESENSE-API-KEY': key },
        body: JSON.stringify({
          searches: [
            {
              collection: 'widget',
              query_by: 'contentEmbedding',
              filter_by: `organizationId:=${organizationId}`,
              limit: 50,
            },
          ],
        }),
      },
    );
    const reply = await conversational.json();
    assert.deepEqual(reply.results[0].hits, []);
    assert.doesNotMatch(reply.conversation.answer, /Harbour/);
    // The page of the outsider's own organization finds nothing of ours either.
    const page = await signedInPage(outsider, `/${outsiderOrganizationId}/app/tasks`);
    const input = page.getByPlaceholder('Search anything');
    await input.waitFor(WAIT);
    const answered = page.waitForResponse((response) => response.url().includes('/multi_search'), WAIT);
    await input.fill('lighthouse');
    assert.equal((await answered).status(), 200);
    await until(
      () => page.evaluate(() => document.querySelector('.ai-search-searching') === null),
      'the search to finish',
    );
    assert.equal(await page.locator('.ai-search-row').count(), 0);
    await page.close();
  });
});

// The tasks page and the search drop-down, light and dark, at the window's size and a phone's.
describe('screenshots', { timeout: 170_000, skip: !shots && 'OSTRELLE_SCREENSHOT_DIR is not set' }, () => {
  it('of the tasks page and the search drop-down', async () => {
    await mkdir(shots, { recursive: true });
    const page = await signedInPage(owner, tasksPath('?view=teamTasks'));
    for (const [width, height] of [
      [1200, 700],
      [390, 844],
    ]) {
      await page.setViewportSize({ width, height });
      for (const mode of ['light', 'dark']) {
        await page.evaluate((name) => localStorage.setItem('ostrelle-color-mode', name), mode);
        await page.reload();
        await page.waitForFunction((name) => document.documentElement.classList.contains(`${name}-mode`), mode, WAIT);
        await section(page, 'backlog').locator('.tasks-item').first().waitFor(WAIT);
        const hide = page.getByRole('button', { name: 'Hide navigation' });
        const show = page.getByRole('button', { name: 'Show navigation' });
        if (width < 640 && (await hide.count()) > 0) await hide.click();
        await page.screenshot({ path: `${shots}/tasks-${width}x${height}-${mode}.png` });
        if (width < 640 && (await show.count()) > 0) await show.click();
        const answered = page.waitForResponse((response) => response.url().includes('/multi_search'), WAIT);
        await page.getByPlaceholder('Search anything').fill('lighthouse');
        await answered;
        await page.locator('.ai-search-row').first().waitFor(WAIT);
        await page.screenshot({ path: `${shots}/search-${width}x${height}-${mode}.png` });
        await page.getByPlaceholder('Search anything').fill('');
      }
    }
    await page.close();
  });
});

describe('the tasks page as drawn', { timeout: 120_000 }, () => {
  it('draws the filter button with its border: mist on My tasks, heliotrope on Team tasks', async () => {
    const page = await signedInPage(owner, tasksPath());
    const button = page.locator('.tasks-filters-button');
    await button.waitFor(WAIT);
    const border = () =>
      button.evaluate((element) => {
        const style = getComputedStyle(element);
        return `${style.borderTopWidth} ${style.borderTopStyle} ${style.borderTopColor}`;
      });
    const colour = (name) =>
      page.evaluate((variable) => {
        const probe = document.createElement('div');
        probe.style.color = `rgb(${getComputedStyle(document.documentElement).getPropertyValue(variable)})`;
        document.body.append(probe);
        const value = getComputedStyle(probe).color;
        probe.remove();
        return value;
      }, name);
    assert.equal(await border(), `1px solid ${await colour('--color-mist')}`);
    await page.locator('.tasks-tab-team').click();
    await page.locator('.tasks-filters-button.border-heliotrope').waitFor(WAIT);
    assert.equal(await border(), `1px solid ${await colour('--color-heliotrope')}`);
    await page.close();
  });

  it('shows "Task saved!" beside the side navigation, not over it', async () => {
    const page = await signedInPage(owner, tasksPath(), { width: 1200, height: 700 });
    const input = section(page, 'toDo').getByTestId('task-create-input');
    await input.fill('Order the name badges');
    await input.press('Enter');
    const toast = page.locator('ion-toast').filter({ hasText: 'Task saved!' });
    await toast.waitFor(WAIT);
    const edges = await until(
      () =>
        toast.evaluate((element) => {
          const wrapper = element.shadowRoot?.querySelector('.toast-wrapper')?.getBoundingClientRect();
          const navigation = [...document.querySelectorAll('.navigation-chats')]
            .map((item) => item.getBoundingClientRect())
            .find((rect) => rect.width > 0);
          return wrapper?.width && navigation ? { toast: wrapper.left, navigation: navigation.right } : null;
        }),
      'the toast and the side navigation drawn',
    );
    assert.ok(
      edges.toast >= edges.navigation,
      `toast starts at ${edges.toast}, navigation ends at ${edges.navigation}`,
    );
    if (shots) await toastScreenshots(page, input);
    await page.close();
  });
});

// The saved-task toast at the window's size and a phone's, light and dark.
async function toastScreenshots(page, input) {
  await mkdir(shots, { recursive: true });
  for (const [width, height] of [
    [1200, 700],
    [390, 844],
  ]) {
    // A toast keeps the place it was given when shown; the next size starts without one.
    await page
      .locator('ion-toast')
      .first()
      .waitFor({ state: 'detached', ...WAIT });
    await page.setViewportSize({ width, height });
    const title = `Badges for ${width}`;
    await input.fill(title);
    await input.press('Enter');
    await page.locator('ion-toast').filter({ hasText: 'Task saved!' }).waitFor(WAIT);
    for (const mode of ['light', 'dark']) {
      await page.evaluate((dark) => {
        const root = document.documentElement.classList;
        for (const name of ['dark', 'ion-palette-dark', 'dark-mode']) root.toggle(name, dark);
        root.toggle('light-mode', !dark);
      }, mode === 'dark');
      await page.screenshot({ path: `${shots}/task-saved-toast-${width}x${height}-${mode}.png` });
    }
  }
}
