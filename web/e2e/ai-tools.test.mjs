// The AI tools in the built page against the local service: the local AI asks for a tool by name,
// the real request layer runs it from the page's tool set (or through executeAiTool), and the
// second stream answers. The task picker of "selectActiveTasks" shows in the layout until answered.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, requireServer, signIn } from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

let server;
let browser;
let owner;
let organizationId;

const paragraph = (text) => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });

function storeTask(title, status) {
  const now = new Date().toISOString();
  return owner.call('dailyCreate', {
    id: null,
    title,
    content: paragraph(title),
    organizationId,
    properties: {
      WORK: {
        status: { value: status, updatedAt: now, lastUpdateBy: owner.uid },
        assignee: { value: [owner.uid], updatedAt: now, lastUpdateBy: owner.uid },
      },
    },
    attributes: { daily: { type: 'task' } },
  });
}

async function myDay({ dark = false } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 760 });
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await signIn(page, server.origin, owner, {
    beforeSignIn: () =>
      page.evaluate((mode) => localStorage.setItem('ostrelle-color-mode', mode), dark ? 'dark' : 'light'),
  });
  await page.goto(`${server.origin}/${organizationId}/app/my-day`);
  await page.waitForFunction(() => window.__OSTRELLE_LOCAL__?.dailyAppState().initialized === true, null, WAIT);
  await page.waitForFunction(() => window.__OSTRELLE_AI__ !== undefined, null, WAIT);
  return page;
}

const ask = (page, question, offer) =>
  page.evaluate(([text, names]) => window.__OSTRELLE_AI__.ask(text, names ?? undefined), [question, offer ?? null]);
const toolMessages = (result) => result.context.filter((message) => message.role === 'tool');

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('ai-tools', 'Ada Lovelace');
  ({ id: organizationId } = await createOrganization(owner, `E2E AI tools ${Date.now()}`));
  await storeTask('Write the release notes', { id: 'IN_PROGRESS', category: 'Active' });
  await storeTask('Review the budget', { id: 'TODO', category: 'Active' });
  await storeTask('Old finished task', { id: 'COMPLETED', category: 'Completed' });
  await owner.call('dailyCreate', {
    id: null,
    title: 'Planning note',
    content: paragraph('We plan the launch'),
    organizationId,
    attributes: { daily: { type: 'note' } },
  });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('AI tools through the request layer', { timeout: 170_000 }, () => {
  it('getUserActiveTasks answers with the active tasks of the user', async () => {
    const page = await myDay();
    const result = await ask(page, 'What do I do? [[tool getUserActiveTasks]]');
    assert.deepEqual(
      result.states.filter((state) => state !== 'loading'),
      ['start', 'awaiting_tool_calls', 'tool_calls', 'start', 'done'],
    );
    const [message] = toolMessages(result);
    assert.equal(message.name, 'getUserActiveTasks');
    const titles = JSON.parse(message.content)
      .map((task) => task.title)
      .sort();
    assert.deepEqual(titles, ['Review the budget', 'Write the release notes']);
    assert.ok(result.text.length > 0, 'the second stream answers in text');
    await page.close();
  });

  it('createTask makes a task the tasks page shows', async () => {
    const page = await myDay();
    const result = await ask(page, '[[tool createTask {"title": "Book the venue", "text": "For the launch"}]]');
    assert.equal(result.states.at(-1), 'done');
    const created = JSON.parse(toolMessages(result)[0].content);
    assert.equal(created.title, 'Book the venue');
    assert.equal(created.status, 'TODO');
    await page.goto(`${server.origin}/${organizationId}/app/tasks`);
    await page.locator('.tasks-item').filter({ hasText: 'Book the venue' }).first().waitFor(WAIT);
    await page.close();
  });

  it('a service-only tool goes through executeAiTool, and a name outside its list is refused', async () => {
    const page = await myDay();
    const entries = await ask(page, '[[tool getUserEntries {"daysRange": -1}]]');
    const reply = JSON.parse(JSON.parse(toolMessages(entries)[0].content));
    assert.ok(
      reply.some((entry) => entry.title === 'Planning note'),
      'the service lists the caller’s own note',
    );
    const refused = await ask(page, '[[tool dropAllTables]]');
    assert.deepEqual(JSON.parse(toolMessages(refused)[0].content), { result: 'Failed to process' });
    assert.equal(refused.states.at(-1), 'done');
    await page.close();
  });

  it('a tool of the page runs only when the request offered it', async () => {
    const page = await myDay();
    const unoffered = await ask(page, '[[tool createTask {"title": "Not offered"}]]', ['createNoteEntry']);
    assert.deepEqual(JSON.parse(toolMessages(unoffered)[0].content), { result: 'Failed to process' });
    assert.equal(unoffered.states.at(-1), 'done');
    const state = await owner.call('dailyInit', {
      type: 'INIT_APP',
      setOrganizationId: organizationId,
      appName: 'ostrelle',
    });
    assert.equal(
      (state.tasks?.hits ?? []).some((hit) => hit.document?.title === 'Not offered'),
      false,
      'no task was made',
    );
    await page.close();
  });

  it('createGoalReport stores the goal of the signed-in user', async () => {
    const page = await myDay();
    const args = {
      title: 'Learn Rust',
      goal: 'Learn a new language',
      benefits: 'Safer code',
      progressIndicator: 'A finished project',
      currentProgress: 20,
      nextStep: 'Read the book',
      feelings: 'Curious',
      advice: 'Practise daily',
      encouragement: 'You can do it',
    };
    const result = await ask(page, `[[tool createGoalReport ${JSON.stringify(args)}]]`);
    const stored = JSON.parse(toolMessages(result)[0].content);
    assert.equal(stored.title, 'Learn Rust');
    const goals = await owner.call('dailyGoals', { actionType: 'FETCH_GOALS', userId: owner.uid, organizationId });
    const goal = goals.find((each) => each.id === stored.id);
    assert.ok(goal, 'the service keeps the goal');
    assert.equal(goal.isManuallyUpdated, false);
    assert.equal(goal.ownerId, owner.uid);
    assert.deepEqual(goal.summary, {
      goal: 'Learn a new language',
      benefits: 'Safer code',
      progressIndicator: 'A finished project',
      currentProgress: 20,
      nextStep: 'Read the book',
      feelings: 'Curious',
    });
    await page.close();
  });

  it('fetchWebContent reads through the local reader and refuses other schemes', async () => {
    const page = await myDay();
    const searched = await ask(page, '[[tool fetchWebContent {"url": "weather in Paris"}]]');
    const text = JSON.parse(toolMessages(searched)[0].content);
    assert.match(text, /^Content fetched from weather in Paris:\n\n\S/);
    const refused = await ask(page, '[[tool fetchWebContent {"url": "file:///etc/passwd"}]]');
    assert.match(JSON.parse(toolMessages(refused)[0].content), /^Error fetching web content: Only http and https/);
    await page.close();
  });

  it("getEntries finds the user's entries through the search, and generateImage answers with its address", async () => {
    const page = await myDay();
    const question = '[[tool getEntries {"daysRange": 0, "entryType": "all", "scope": "user"}]]';
    // The search index takes the note a moment after the write.
    const entries = await until(async () => {
      const content = JSON.parse(toolMessages(await ask(page, question))[0].content);
      return Array.isArray(content) && content;
    }, 'the note in the search');
    // The widget collection holds the tasks too; newest first.
    const titles = entries.map((entry) => entry.title);
    assert.ok(titles.includes('Planning note'), titles.join());
    const created = entries.map((entry) => entry.createdAt);
    assert.deepEqual(created, [...created].sort().reverse());
    const updates = await ask(page, '[[tool getEntries {"daysRange": -7, "entryType": "today", "scope": "user"}]]');
    assert.equal(JSON.parse(toolMessages(updates)[0].content), 'No entries found.');
    const image = await ask(page, '[[tool generateImage {"prompt": "a lighthouse"}]]');
    assert.match(JSON.parse(toolMessages(image)[0].content), /^Your image was generated here \S+\.$/);
    assert.equal(image.states.at(-1), 'done');
    await page.close();
  });

  it('createTodayEntry and createNoteEntry store entries the page keeps', async () => {
    const page = await myDay();
    const date = new Date().toISOString();
    const today = await ask(
      page,
      `[[tool createTodayEntry {"text": "Shipped the beta", "date": "${date}", "tasks": []}]]`,
    );
    const update = JSON.parse(toolMessages(today)[0].content);
    assert.match(update.title, /^Ada - [A-Z][a-z]+ \d{2}, \d{4}$/);
    assert.equal(update.type, 'today');
    const note = await ask(page, '[[tool createNoteEntry {"title": "Ideas", "text": "A quieter release"}]]');
    assert.equal(JSON.parse(toolMessages(note)[0].content).type, 'note');
    const posts = await page.evaluate(() =>
      window.__OSTRELLE_LOCAL__.dailyAppState().actual.posts.map((post) => post.title),
    );
    assert.ok(posts.includes(update.title) && posts.includes('Ideas'), posts.join());
    await page.close();
  });

  it('upsertAgent creates an agent and then updates it by its id', async () => {
    const page = await myDay();
    const agent = { name: 'Scribe', description: 'Writes notes', instructions: 'Be brief' };
    const created = await ask(page, `[[tool upsertAgent ${JSON.stringify(agent)}]]`);
    const text = JSON.parse(toolMessages(created)[0].content);
    const [, id] = /^Agent created successfully with ID: (\S+)$/.exec(text) ?? [];
    assert.ok(id, text);
    const updated = await ask(
      page,
      `[[tool upsertAgent ${JSON.stringify({ ...agent, agentId: id, name: 'Scribe 2' })}]]`,
    );
    assert.equal(JSON.parse(toolMessages(updated)[0].content), `Agent updated successfully with ID: ${id}`);
    await page.close();
  });

  for (const dark of [false, true]) {
    it(`selectActiveTasks shows its picker until answered (${dark ? 'dark' : 'light'})`, async () => {
      const page = await myDay({ dark });
      const host = page.getByTestId('ai-tool-host');

      // Confirm with one task added to the day.
      const confirmed = ask(page, 'Pick my tasks [[tool selectActiveTasks]]');
      await host.getByTestId('tasks-select-interactive').waitFor(WAIT);
      // A person reads what the picker is for, not the tool's id.
      assert.equal(await host.getByTestId('ai-tool-name').textContent(), 'Choose the tasks for your daily update');
      await host
        .getByTestId('tasks-future')
        .locator('.tasks-item')
        .filter({ hasText: 'Review the budget' })
        .getByTestId('tasks-item-add-to-today')
        .click();
      await host
        .getByTestId('tasks-today')
        .locator('.tasks-item')
        .filter({ hasText: 'Review the budget' })
        .waitFor(WAIT);
      if (shots) {
        await mkdir(shots, { recursive: true });
        await page.screenshot({ path: `${shots}/ai-tool-select-tasks-${dark ? 'dark' : 'light'}.png` });
      }
      await host.getByTestId('tasks-select-confirm').click();
      const picked = await confirmed;
      assert.equal(picked.states.at(-1), 'done');
      const titles = JSON.parse(toolMessages(picked)[0].content)
        .map((task) => task.title)
        .sort();
      assert.deepEqual(titles, ['Review the budget', 'Write the release notes']);
      await host.waitFor({ state: 'detached', ...WAIT });

      // Cancel answers with no tasks and ends the request too.
      const cancelled = ask(page, 'Pick my tasks [[tool selectActiveTasks]]');
      await host.getByTestId('tasks-select-cancel').click();
      const none = await cancelled;
      assert.equal(none.states.at(-1), 'done');
      assert.deepEqual(JSON.parse(toolMessages(none)[0].content), []);
      await host.waitFor({ state: 'detached', ...WAIT });
      await page.close();
    });
  }
});
