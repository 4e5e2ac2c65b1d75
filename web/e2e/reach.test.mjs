// What a person reaches by clicks alone from the first screen after sign-in, against the local
// service: the navigation's Surveys, the editor behind "Add", a saved survey and its answers, the
// organization's own version of a built-in survey; the profile's Integrations, whose toggles show
// only what is connected, and Jira connected from its card through its sign-in and callback, with
// the site's issues among the tasks; a second invitation opened in the same sign-in.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { launchBrowser } from './browser.mjs';
import { account, createOrganization, requireServer, settings, signedInPage } from './local-service.mjs';
import { screenshotSet, shown } from './pages.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };

let server;
let browser;
let owner;
let organizationId;

async function surveys(user, data) {
  const url = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.surveysRegion}/surveys`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${user.idToken}` },
    body: JSON.stringify({ data }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`surveys failed: ${response.status} ${JSON.stringify(body)}`);
  return body.result;
}

const destination = (page, name) =>
  page.locator('.navigation-destination').filter({ hasText: new RegExp(`^\\s*${name}\\s*$`) });
const visible = (page, testId) => page.getByTestId(testId).filter({ visible: true }).last();
// The toggle of one card, on wide windows the one beside the text.
const toggleOf = (page, card) =>
  page.getByTestId(`integration-card-${card}`).getByTestId('integration-toggle').filter({ visible: true }).last();
const isChecked = (toggle) => toggle.evaluate((node) => node.checked === true);

before(async () => {
  await requireServer();
  server = await serveDist(dist);
  browser = await launchBrowser();
  owner = await account('reach-owner', 'Rita Reach');
  ({ id: organizationId } = await createOrganization(owner, `Reach team ${Date.now()}`));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('surveys by clicks', { timeout: 300_000 }, () => {
  it('navigation → surveys → "Add" → the editor → a saved survey, answered on screen, and edited again', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    await destination(page, 'Surveys').click();
    await page.waitForURL(`**/${organizationId}/app/surveys`, WAIT);
    await visible(page, 'survey-card-title').waitFor(WAIT);
    await page.getByRole('button', { name: 'Add', exact: true }).filter({ visible: true }).click();
    await page.waitForURL(`**/${organizationId}/app/surveys/edit/new`, WAIT);
    const editor = await shown(page, '[data-testid="survey-editor"]');

    // Saving without a title says what is missing and sends nothing.
    await visible(page, 'survey-save').click();
    assert.equal((await editor.getByTestId('survey-editor-problem').textContent()).trim(), 'A survey needs a title.');

    await editor.getByTestId('survey-editor-title').fill('Team retro');
    await editor.getByTestId('survey-editor-description').fill('How did the sprint go?');
    await editor.getByTestId('survey-editor-scale').fill('Bad\nFine\nGreat');
    const question = (index) => editor.getByTestId('survey-editor-question').nth(index);
    await question(0).getByTestId('survey-editor-category').fill('Mood');
    await question(0).getByTestId('survey-editor-question-text').fill('How was the sprint?');
    await editor.getByTestId('survey-editor-add').click();
    await question(1).getByTestId('survey-editor-type').selectOption('multiple_choice');
    await question(1).getByTestId('survey-editor-question-text').fill('What went well?');
    await question(1).getByTestId('survey-editor-options').fill('Planning\nReviews\nDemos');
    await question(1).getByText('Required').click();
    await editor.getByTestId('survey-editor-add').click();
    await question(2).getByTestId('survey-editor-type').selectOption('numeric_scale');
    await question(2).getByTestId('survey-editor-question-text').fill('Hours in meetings?');
    const range = question(2).getByTestId('survey-editor-range');
    await range.getByLabel('Highest', { exact: true }).fill('40');
    await range.getByLabel('Step', { exact: true }).fill('5');
    await range.getByLabel('Highest caption').fill('All week');
    await editor.getByTestId('survey-editor-add').click();
    await question(3).getByTestId('survey-editor-type').selectOption('short_text');
    await question(3).getByTestId('survey-editor-question-text').fill('One word for it?');
    await question(3).getByTestId('survey-editor-placeholder').fill('e.g. calm');

    await visible(page, 'survey-save').click();
    await page.waitForURL((url) => /\/app\/surveys\/(?!edit\/)[^/]+$/.test(url.pathname), WAIT);
    const savedId = decodeURIComponent(new URL(page.url()).pathname.split('/').at(-1));
    await visible(page, 'survey-title').filter({ hasText: 'Team retro' }).waitFor(WAIT);
    const stored = (await surveys(owner, { actionType: 'FETCH_SURVEYS', organizationId })).find(
      (survey) => survey.id === savedId,
    );
    assert.deepEqual(
      { title: stored.title, description: stored.description, scale: stored.scale, questions: stored.questions },
      {
        title: 'Team retro',
        description: 'How did the sprint go?',
        scale: ['Bad', 'Fine', 'Great'],
        questions: [
          { category: 'Mood', description: 'How was the sprint?', type: 'scale' },
          {
            category: '',
            description: 'What went well?',
            type: 'multiple_choice',
            required: true,
            options: ['Planning', 'Reviews', 'Demos'],
          },
          {
            category: '',
            description: 'Hours in meetings?',
            type: 'numeric_scale',
            min: 0,
            max: 40,
            step: 5,
            labels: { min: '', max: 'All week' },
          },
          { category: '', description: 'One word for it?', type: 'short_text', placeholder: 'e.g. calm' },
        ],
      },
    );

    // Answers are given on screen, which says that they stay there.
    const entry = visible(page, 'survey-entry');
    assert.match(await entry.getByTestId('survey-answers-note').textContent(), /stay on this screen/);
    await entry.getByRole('button', { name: 'Great' }).click();
    assert.equal(await entry.getByRole('button', { name: 'Great' }).getAttribute('aria-pressed'), 'true');
    await entry.getByPlaceholder('e.g. calm').fill('steady');
    if (shots) {
      await screenshotSet(page, server.origin, shots, [
        ['survey-saved', `/${organizationId}/app/surveys/${savedId}`, '[data-testid="survey-answers-note"]'],
        ['survey-editor', `/${organizationId}/app/surveys/edit/${savedId}`, '[data-testid="survey-editor"]'],
        ['survey-editor-new', `/${organizationId}/app/surveys/edit/new`, '[data-testid="survey-editor"]'],
        ['surveys-list', `/${organizationId}/app/surveys`, '[data-testid="surveys-manage"]'],
      ]);
      await page.setViewportSize({ width: 1200, height: 700 });
      await page.goto(`${server.origin}/${organizationId}/app/surveys`);
    } else {
      await visible(page, 'page-back').click();
    }

    // The list holds it; "Edit" opens it and the editor holds what was saved.
    await page.waitForURL(`**/${organizationId}/app/surveys`, WAIT);
    const card = page.getByTestId('survey-card').filter({ hasText: 'Team retro' }).filter({ visible: true });
    await card.getByRole('button', { name: 'Edit' }).click();
    await page.waitForURL(`**/app/surveys/${savedId}`, WAIT);
    await visible(page, 'survey-open-editor').click();
    await page.waitForURL(`**/app/surveys/edit/${savedId}`, WAIT);
    const again = await shown(page, '[data-testid="survey-editor"]');
    assert.equal(await again.getByTestId('survey-editor-title').inputValue(), 'Team retro');
    assert.equal(await again.getByTestId('survey-editor-question').count(), 4);
    await again.getByTestId('survey-editor-title').fill('Team retro, May');
    await again.getByTestId('survey-editor-question').nth(3).getByTestId('survey-editor-remove').click();
    await visible(page, 'survey-save').click();
    await visible(page, 'survey-title').filter({ hasText: 'Team retro, May' }).waitFor(WAIT);
    await until(async () => {
      const kept = await surveys(owner, { actionType: 'GET_SURVEY', surveyId: savedId, organizationId });
      return kept?.title === 'Team retro, May' && kept.questions.length === 3;
    }, 'the edited survey in the service');
    await page.close();
  });

  it("opens an organization's own version of a built-in survey as itself, in the view and in the editor", async () => {
    await surveys(owner, {
      actionType: 'UPSERT_SURVEY',
      organizationId,
      survey: {
        id: 'employeeEngagement',
        title: 'Our engagement',
        description: 'Ours',
        scale: ['No', 'Yes'],
        questions: [{ category: 'Fit', description: 'Do you fit in?', type: 'scale' }],
      },
    });
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    await destination(page, 'Surveys').click();
    // One list, however many copies of the page the router showed on the way.
    const list = await shown(page, '[data-testid="surveys-manage"]');
    const card = list.getByTestId('survey-card').filter({ hasText: 'Our engagement' });
    await card.getByRole('button', { name: 'Edit' }).click();
    await page.waitForURL(`**/app/surveys/employeeEngagement`, WAIT);
    await visible(page, 'survey-title').filter({ hasText: 'Our engagement' }).waitFor(WAIT);
    assert.equal(await visible(page, 'survey-entry').getByTestId('survey-question').count(), 1);
    await visible(page, 'survey-open-editor').click();
    const editor = await shown(page, '[data-testid="survey-editor"]');
    assert.equal(await editor.getByTestId('survey-editor-title').inputValue(), 'Our engagement');
    await page.close();
  });
});

describe('integrations by clicks', { timeout: 300_000 }, () => {
  it('profile → integrations: a press changes no toggle of what is not connected', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    await destination(page, 'Settings').click();
    await visible(page, 'me-integrations').click();
    await page.waitForURL(`**/${organizationId}/app/integrations`, WAIT);
    await shown(page, '[data-testid="integrations-page"]');
    for (const card of ['halvorn', 'teams']) {
      const toggle = toggleOf(page, card);
      assert.equal(await isChecked(toggle), false, card);
      await toggle.click();
      // The press asks for a change that is not made: the toggle stands off again.
      await until(async () => !(await isChecked(toggle)), `the ${card} toggle off again`);
      const shownCard = page.getByTestId(`integration-card-${card}`).filter({ visible: true }).last();
      assert.equal(await shownCard.getByText('How it works:').count(), 0, card);
    }
    assert.equal(await isChecked(toggleOf(page, 'jira')), false);
    if (shots) {
      await screenshotSet(page, server.origin, shots, [
        ['integrations-off', `/${organizationId}/app/integrations`, '[data-testid="integrations-page"]'],
      ]);
    }
    await page.close();
  });

  it("the Jira card starts Jira's sign-in; the callback's choice connects it and brings the site's issues into Tasks", async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    await destination(page, 'Settings').click();
    await visible(page, 'me-integrations').click();
    await shown(page, '[data-testid="integrations-page"]');
    const [asked] = await Promise.all([
      page.waitForRequest(
        (request) => request.url().endsWith('/JiraCloudFunction') && request.postData()?.includes('authorize-address'),
        WAIT,
      ),
      toggleOf(page, 'jira').click(),
    ]);
    assert.equal(JSON.parse(asked.postData()).data.organizationId, organizationId);
    // Jira's stand-in signs in at once and sends the browser back to the callback.
    await page.waitForURL((url) => url.pathname === '/jira/oauth/callback', WAIT);
    const select = await shown(page, '#organization-select');
    await select.selectOption({ label: 'Harbour Support' });
    await page.waitForURL((url) => !url.pathname.startsWith('/jira/'), WAIT);

    await destination(page, 'Tasks').click();
    // The issues come in as tasks of the member who connected, among "My tasks".
    await page
      .locator('.tasks-item')
      .filter({ hasText: 'SUP-1 Fix the login redirect' })
      .filter({ visible: true })
      .first()
      .waitFor(WAIT);
    await destination(page, 'Settings').click();
    await visible(page, 'me-integrations').click();
    await shown(page, '[data-testid="integrations-page"]');
    await until(() => isChecked(toggleOf(page, 'jira')), 'the Jira toggle on');
    await page.close();
  });

  it('a Jira callback whose state the service does not know says so and offers the way back', async () => {
    const page = await signedInPage(browser, server.origin, owner, `/${organizationId}/app/my-day`);
    await page.evaluate(() => localStorage.setItem('ostrelle-color-mode', 'light'));
    await page.goto(`${server.origin}/jira/oauth/callback?code=made-up&state=unknown`);
    const failure = await shown(page, '[data-testid="jira-callback-failure"]');
    assert.match(await failure.textContent(), /not started here/);
    // In the light theme the page is drawn light: its text is dark on a light ground.
    assert.deepEqual(
      await page.evaluate(() => [...document.documentElement.classList].filter((name) => /dark/.test(name))),
      [],
    );
    if (shots) {
      await screenshotSet(page, server.origin, shots, [
        [
          'jira-callback-failure',
          '/jira/oauth/callback?code=made-up&state=unknown',
          '[data-testid="jira-callback-failure"]',
        ],
      ]);
    }
    await (await shown(page, '[data-testid="jira-callback-back"]')).click();
    await page.waitForURL((url) => !url.pathname.startsWith('/jira/'), WAIT);
    await page.close();
  });
});

describe('invitations in one sign-in', { timeout: 200_000 }, () => {
  it('a second invitation address shows the second invitation', async () => {
    const guest = await account('reach-guest', 'Gil Guest');
    const teams = [];
    for (const name of ['First invite team', 'Second invite team']) {
      const { id } = await createOrganization(owner, `${name} ${Date.now()}`);
      const { invitations } = await owner.call('dailyInvitation', {
        type: 'INVITATION_CREATE',
        organizationId: id,
        force: false,
      });
      teams.push({ name, code: invitations.at(-1).code });
    }
    const page = await signedInPage(browser, server.origin, guest, `/invitation?code=${teams[0].code}`);
    await page.evaluate(() => localStorage.setItem('ostrelle-color-mode', 'light'));
    await page.reload();
    await visible(page, 'invitation-organization').filter({ hasText: teams[0].name }).waitFor(WAIT);
    // The app moves to the second address itself, as a link inside it would.
    await page.evaluate((code) => {
      history.pushState({}, '', `/invitation?code=${encodeURIComponent(code)}`);
      dispatchEvent(new PopStateEvent('popstate', { state: {} }));
    }, teams[1].code);
    await visible(page, 'invitation-organization').filter({ hasText: teams[1].name }).waitFor(WAIT);

    // "Create" opens the team settings in the dark style, in a light theme too.
    await visible(page, 'invitation-create').click();
    const modal = page.locator('ion-modal.organization-settings-modal');
    await modal.waitFor({ state: 'visible', ...WAIT });
    assert.equal(await modal.evaluate((node) => node.classList.contains('dark-style')), true);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark-mode')), false);
    const background = await modal.evaluate((node) => getComputedStyle(node).getPropertyValue('--background').trim());
    assert.equal(background, 'rgb(28 23 51)');
    if (shots) await page.screenshot({ path: `${shots}/invitation-create-1200x700-light.png` });
    await page.close();
  });
});
