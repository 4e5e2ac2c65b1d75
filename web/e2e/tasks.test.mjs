// Tasks in the built page against the local service: created inline and through the task editor,
// their status, priority, due date, assignees and tags changed in the editor and on the row and
// still there after a reload, and the day's task picker storing today's tasks on the daily update,
// AI suggestions included. The components are hosted by the local-build page "app/local/tasks".
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, joinOrganization, requireServer, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

let server;
let browser;
let owner;
let organizationId;

const initApp = (user) =>
  user.call('dailyInit', { type: 'INIT_APP', setOrganizationId: organizationId, appName: 'ostrelle' });
const storedTasks = async (user) => (await initApp(user)).tasks.results[0].hits.map((hit) => hit.document);
const storedTask = async (user, title) => (await storedTasks(user)).find((task) => task.title === title);

async function tasksPage(user, { width = 1200, height = 700, dark = false } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await signIn(page, server.origin, user, {
    beforeSignIn: () =>
      page.evaluate((mode) => localStorage.setItem('ostrelle-color-mode', mode), dark ? 'dark' : 'light'),
  });
  await page.goto(`${server.origin}/${organizationId}/app/local/tasks`);
  await page.getByTestId('tasks-test-daily').waitFor(WAIT);
  return page;
}

const row = (page, title) => page.getByTestId('tasks-test-list').locator('.tasks-item').filter({ hasText: title });

async function openEditor(page, title) {
  await row(page, title).getByTestId('tasks-item-title').click();
  const editor = page.locator('ion-modal.entry-modal-use-task');
  await editor.getByTestId('task-properties').waitFor(WAIT);
  return editor;
}

// Chooses in a picker and waits until its popover has gone, so that its backdrop takes no later click.
async function choose(page, popover, selector) {
  await page.locator(`ion-popover.${popover} ${selector}`).click();
  await page.locator(`ion-popover.${popover}`).waitFor({ state: 'detached', ...WAIT });
}

async function expandProperties(editor) {
  if (await editor.getByTestId('task-properties-collapsed').isVisible()) {
    await editor.getByTestId('task-properties-toggle').click();
  }
  await editor.getByTestId('task-properties-expanded').waitFor(WAIT);
}

// Picks a day of the shown month in the editor's date picker and closes the picker.
async function pickDay(page, editor, day) {
  await editor.getByTestId('task-due-date-button').click();
  // The calendar takes clicks once it has marked itself ready.
  const picker = page.locator('ion-modal.task-due-date-modal ion-datetime.datetime-ready');
  await picker.waitFor(WAIT);
  const month = new Date().getMonth() + 1;
  const target = `.calendar-day[data-month="${month}"][data-day="${day}"]`;
  // The calendar scrolls itself to the shown month after it is ready and swaps a pane's days when
  // it settles; a pointer click during that lands on another month's day in the same cell. The day
  // is chosen once it is in view, and the click goes to that day's own button.
  await page.waitForFunction(
    (selector) => {
      const root = document.querySelector('ion-modal.task-due-date-modal ion-datetime')?.shadowRoot;
      const body = root?.querySelector('.calendar-body')?.getBoundingClientRect();
      const cell = root?.querySelector(selector)?.getBoundingClientRect();
      return Boolean(body && cell && cell.left >= body.left && cell.right <= body.right);
    },
    target,
    WAIT,
  );
  await picker.locator(target).first().dispatchEvent('click');
  await editor
    .getByTestId('task-due-date-label')
    .filter({ hasText: String(day).padStart(2, '0') })
    .waitFor(WAIT);
  // The picker has its own close button besides a press outside.
  await page.locator('ion-modal.task-due-date-modal').getByTestId('task-due-date-close').click();
  await page.locator('ion-modal.task-due-date-modal').waitFor({ state: 'hidden', ...WAIT });
}

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('tasks');
  ({ id: organizationId } = await createOrganization(owner, `E2E tasks ${Date.now()}`));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('tasks against the local service', { timeout: 170_000 }, () => {
  it('creates a task inline and one through the task editor', async () => {
    const page = await tasksPage(owner);
    const input = page.getByTestId('tasks-test-list').getByTestId('task-create-input');
    await input.fill('Inline task');
    await input.press('Enter');
    await row(page, 'Inline task').waitFor(WAIT);
    assert.equal(await input.inputValue(), '');
    const inline = await until(() => storedTask(owner, 'Inline task'), 'the inline task');
    assert.deepEqual(inline.properties.WORK.status.value, { id: 'TODO', category: 'Active' });
    assert.deepEqual(inline.properties.WORK.assignee.value, [owner.uid]);

    await page.locator('#tasks-test-new').click();
    const editor = page.locator('ion-modal.task-item-modal');
    await editor.getByTestId('task-properties').waitFor(WAIT);
    await editor.getByTestId('title-editor').click();
    await page.keyboard.type('Editor task');
    await editor.getByTestId('task-status-button').click();
    await choose(page, 'task-statuses-popover', '[data-status="IN_PROGRESS"]');
    await editor.getByTestId('task-priority-button').click();
    await choose(page, 'task-priority-popover', '[data-priority="HIGH"]');
    await editor.getByTestId('entry-save').click();
    const created = await until(() => storedTask(owner, 'Editor task'), 'the editor task');
    assert.equal(created.properties.WORK.status.value.id, 'IN_PROGRESS');
    assert.equal(created.properties.WORK.priority.value, 'HIGH');
    await page.close();
  });

  it('changes status, priority, due date, assignees and tags in the editor and keeps them after a reload', async () => {
    const page = await tasksPage(owner);
    const editor = await openEditor(page, 'Inline task');
    await expandProperties(editor);
    await editor.getByTestId('task-status-button').click();
    await choose(page, 'task-statuses-popover', '[data-status="BACKLOG"]');
    await editor.getByTestId('task-priority-button').click();
    await choose(page, 'task-priority-popover', '[data-priority="CRITICAL"]');
    await pickDay(page, editor, 15);
    // Assignees: none, then the user alone again through "Only me".
    await editor.getByTestId('task-assignee-button').first().click();
    const picker = page.getByTestId('user-assign-modal');
    await picker.getByTestId('assignee-row').first().click();
    await picker.getByTestId('assign-only-me').waitFor(WAIT);
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached', ...WAIT });
    await editor.getByTestId('task-tags-button').first().click();
    const tags = page.locator('.task-tags-popover');
    const search = tags.locator('input[placeholder="Enter tag name"]');
    await search.waitFor(WAIT);
    // The search field lies wholly inside the popover's box.
    const inside = await search.evaluate((input) => {
      const box = input.closest('.c-search-input').getBoundingClientRect();
      const content = input.closest('ion-popover').shadowRoot.querySelector('.popover-content');
      const frame = content.getBoundingClientRect();
      return { left: box.left >= frame.left, right: box.right <= frame.right + 0.5, width: frame.width };
    });
    assert.deepEqual(inside, { left: true, right: true, width: inside.width }, 'the tag search field is clipped');
    await search.fill('  launch  ');
    await tags.getByTestId('tag-create').filter({ hasText: 'launch' }).click();
    await tags.locator('[data-tag="launch"]').first().waitFor(WAIT);
    await page.keyboard.press('Escape');
    await tags.waitFor({ state: 'detached', ...WAIT });
    await editor.getByTestId('entry-save').click();
    const saved = await until(async () => {
      const task = await storedTask(owner, 'Inline task');
      return task?.taskTags?.length ? task : null;
    }, 'the saved properties');
    assert.deepEqual(saved.properties.WORK.status.value, { id: 'BACKLOG', category: 'Backlog' });
    assert.equal(saved.properties.WORK.priority.value, 'CRITICAL');
    assert.deepEqual(saved.properties.WORK.assignee.value, []);
    const due = new Date(saved.properties.WORK.dueDate.value.replace(/\s*\([^)]*\)$/, ''));
    assert.equal(due.getDate(), 15);
    assert.match(saved.properties.WORK.dueDate.value, /^\w{3} \w{3} 15 \d{4} 00:00:00 GMT/);
    assert.deepEqual(
      saved.taskTags.map((tag) => tag.name),
      ['launch'],
    );
    assert.match(saved.taskTags[0].color, /^#[0-9a-f]{6}$/);

    await page.reload();
    await page.getByTestId('tasks-test-daily').waitFor(WAIT);
    const shown = row(page, 'Inline task');
    await shown.locator('[data-tag="launch"]').waitFor(WAIT);
    await shown.locator('[data-priority="CRITICAL"]').waitFor(WAIT);
    assert.match(await shown.getByTestId('task-due-date-label').textContent(), /^[A-Z][a-z]{2} 15$/);
    assert.equal(await shown.getByTestId('tasks-status').getAttribute('data-status'), 'BACKLOG');
    if (shots) {
      await mkdir(shots, { recursive: true });
      for (const [name, options] of [
        ['task-editor-light-1200x700', { width: 1200, height: 700 }],
        ['task-editor-dark-1200x700', { width: 1200, height: 700, dark: true }],
        ['task-editor-light-390x844', { width: 390, height: 844 }],
        ['task-editor-dark-390x844', { width: 390, height: 844, dark: true }],
      ]) {
        const shotPage = await tasksPage(owner, options);
        const shotEditor = await openEditor(shotPage, 'Inline task');
        await expandProperties(shotEditor);
        await shotPage.waitForTimeout(600);
        await shotPage.screenshot({ path: `${shots}/${name}.png` });
        await shotEditor.getByTestId('task-tags-button').first().click();
        await shotPage.getByTestId('task-tags-editor').locator('input[placeholder="Enter tag name"]').waitFor(WAIT);
        await shotPage.waitForTimeout(600);
        await shotPage.screenshot({ path: `${shots}/${name.replace('task-editor', 'task-tags')}.png` });
        await shotPage.close();
      }
    }
    await page.close();
  });

  it('the status circle completes a task and a second press sets it to Todo, across reloads', async () => {
    const page = await tasksPage(owner);
    await row(page, 'Editor task').getByTestId('tasks-item-status').click();
    await until(
      async () => (await storedTask(owner, 'Editor task')).properties.WORK.status.value.id === 'COMPLETED',
      'the completed status',
    );
    await page.reload();
    await page.getByTestId('tasks-test-daily').waitFor(WAIT);
    const circle = row(page, 'Editor task').getByTestId('tasks-status');
    assert.equal(await circle.getAttribute('data-status'), 'COMPLETED');
    await row(page, 'Editor task').getByTestId('tasks-item-status').click();
    await until(
      async () => (await storedTask(owner, 'Editor task')).properties.WORK.status.value.id === 'TODO',
      'the status back to Todo',
    );
    await page.close();
  });

  it("a daily update stores today's tasks: in-progress ones, added ones and a created suggestion", async () => {
    await owner.call('dailyCreate', {
      id: null,
      title: 'Running task',
      organizationId,
      properties: {
        WORK: {
          status: {
            value: { id: 'IN_PROGRESS', category: 'Active' },
            updatedAt: new Date().toISOString(),
            lastUpdateBy: owner.uid,
          },
          assignee: { value: [owner.uid], updatedAt: new Date().toISOString(), lastUpdateBy: owner.uid },
        },
      },
      attributes: { daily: { type: 'task' } },
    });
    const page = await tasksPage(owner);
    const picker = page.getByTestId('tasks-entry');
    const today = picker.getByTestId('tasks-today');
    await today.locator('.tasks-item').filter({ hasText: 'Running task' }).waitFor(WAIT);
    await picker
      .getByTestId('tasks-future')
      .locator('.tasks-item')
      .filter({ hasText: 'Editor task' })
      .getByTestId('tasks-item-add-to-today')
      .click();
    await today.locator('.tasks-item').filter({ hasText: 'Editor task' }).waitFor(WAIT);
    // The local generator suggests tasks from the text; one is created and joins the day.
    const suggestion = picker
      .getByTestId('tasks-entry-ai')
      .locator('.tasks-item')
      .filter({ hasText: 'I need to fix the login bug' });
    await suggestion.waitFor(WAIT);
    assert.equal(await picker.getByTestId('tasks-entry-ai').locator('.tasks-item').count(), 2);
    await suggestion.getByTestId('tasks-item-create').click();
    // Today's own rows, not the suggestion rows beneath them.
    await today
      .locator('.tasks-item:not(.tasks-item-ai)')
      .filter({ hasText: 'I need to fix the login bug' })
      .waitFor(WAIT);
    await page.getByTestId('tasks-test-save-daily').click();
    await page.locator('[data-testid="tasks-test-save-daily"][data-state="done"]').waitFor(WAIT);

    const byTitle = Object.fromEntries((await storedTasks(owner)).map((task) => [task.title, task.id]));
    const update = (await initApp(owner)).posts.find((post) => post.attributes?.daily?.type === 'today');
    assert.deepEqual(update.attributes.daily.tasks, [
      { id: byTitle['Running task'], status: 'IN_PROGRESS' },
      { id: byTitle['Editor task'], status: 'TODO' },
      { id: byTitle['I need to fix the login bug'], status: 'TODO' },
    ]);

    await page.reload();
    await page.getByTestId('tasks-test-daily').waitFor(WAIT);
    await page
      .getByTestId('tasks-today')
      .locator('.tasks-item')
      .filter({ hasText: 'I need to fix the login bug' })
      .waitFor(WAIT);
    await page.close();
  });
});

describe('completing a task celebrates', { timeout: 120_000 }, () => {
  it('the status circle plays the confetti when it completes a task, and not when it reopens it', async () => {
    await owner.call('dailyCreate', {
      id: null,
      title: 'Confetti task',
      organizationId,
      properties: {
        WORK: {
          status: {
            value: { id: 'TODO', category: 'Active' },
            updatedAt: new Date().toISOString(),
            lastUpdateBy: owner.uid,
          },
          assignee: { value: [owner.uid], updatedAt: new Date().toISOString(), lastUpdateBy: owner.uid },
        },
      },
      attributes: { daily: { type: 'task' } },
    });
    const page = await tasksPage(owner);
    // Counts every confetti canvas the page adds, however short it lives.
    await page.evaluate(() => {
      window.__confetti = 0;
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.addedNodes) if (node.dataset?.testid === 'confetti') window.__confetti += 1;
        }
      }).observe(document.body, { childList: true });
    });
    const circle = row(page, 'Confetti task').getByTestId('tasks-item-status');
    await circle.click();
    await page.waitForFunction(() => window.__confetti === 1, null, WAIT);
    await until(
      async () => (await storedTask(owner, 'Confetti task')).properties.WORK.status.value.id === 'COMPLETED',
      'the completed status',
    );
    // The burst fades and takes its canvas with it.
    await page.locator('canvas[data-testid="confetti"]').waitFor({ state: 'detached', ...WAIT });
    await circle.click();
    await until(
      async () => (await storedTask(owner, 'Confetti task')).properties.WORK.status.value.id === 'TODO',
      'the status back to Todo',
    );
    assert.equal(await page.evaluate(() => window.__confetti), 1);
    await page.close();
  });
});

describe('a task assigned to a colleague', { timeout: 150_000 }, () => {
  it('its assignee completes it from the row and sets its priority in the editor; another member cannot', async () => {
    const [assignee, bystander] = await Promise.all([account('assignee'), account('bystander')]);
    await joinOrganization(owner, assignee, organizationId);
    await joinOrganization(owner, bystander, organizationId);
    const property = (value) => ({ value, updatedAt: new Date().toISOString(), lastUpdateBy: owner.uid });
    await owner.call('dailyCreate', {
      id: null,
      title: 'Assigned task',
      organizationId,
      content: JSON.stringify({
        type: 'doc',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Do it' }] }],
      }),
      properties: {
        WORK: { status: property({ id: 'TODO', category: 'Active' }), assignee: property([assignee.uid]) },
      },
      attributes: { daily: { type: 'task' } },
    });
    const stored = () => storedTask(owner, 'Assigned task');

    const page = await tasksPage(assignee);
    await row(page, 'Assigned task').getByTestId('tasks-item-status').click();
    await until(async () => (await stored()).properties.WORK.status.value.id === 'COMPLETED', 'the completed status');
    const editor = await openEditor(page, 'Assigned task');
    await expandProperties(editor);
    await editor.getByTestId('task-priority-button').click();
    await choose(page, 'task-priority-popover', '[data-priority="HIGH"]');
    await editor.getByTestId('entry-save').click();
    await until(async () => (await stored()).properties.WORK.priority?.value === 'HIGH', 'the priority');
    await page.close();

    const other = await tasksPage(bystander);
    const answer = other.waitForResponse(
      (response) => response.url().endsWith('/dailyCreate') && response.request().method() === 'POST',
      WAIT,
    );
    await row(other, 'Assigned task').getByTestId('tasks-item-status').click();
    assert.equal((await answer).status(), 403);
    const after = await stored();
    assert.equal(after.properties.WORK.status.value.id, 'COMPLETED');
    assert.equal(after.title, 'Assigned task');
    await other.close();
  });
});
