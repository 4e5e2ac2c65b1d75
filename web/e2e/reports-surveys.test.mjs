// Reports and surveys in the built page against the local service: the seeded reports with a kept
// follow-up that survives a reload, the survey list with a built-in and a stored survey, and an
// outsider who asks for the seeded organization's reports and surveys directly.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchBrowser } from './browser.mjs';
import { account, callable, createOrganization, settings, signedInPage, signInWithPassword } from './local-service.mjs';
import { serveDist } from './static-server.mjs';
import { until } from './until.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const seedScript = fileURLToPath(new URL('../../emulators/scripts/seed.mjs', import.meta.url));
const shots = process.env.OSTRELLE_SCREENSHOT_DIR;
const WAIT = { timeout: 20_000 };
const SIZES = [
  [1200, 700],
  [390, 844],
];

let server;
let browser;
let demo;
let outsider;
let organizationId;
let outsiderOrganizationId;
let weekly;
let pulse;

// The survey callable answers in its own region.
async function surveys(user, data) {
  const url = `http://127.0.0.1:${settings.ports.functions}/${settings.projectId}/${settings.surveysRegion}/surveys`;
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${user.idToken}` },
    body: JSON.stringify({ data }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`surveys failed: ${response.status} ${JSON.stringify(body)}`);
  return body.result;
}

const keptActions = async () =>
  (await demo.call('dailyAiChat', { method: 'REPORT_ACTION_GET_ALL', organizationId })).reportActions;
// A page the app navigated to within itself may stand twice in the document, once hidden.
const shown = (page, testId) => page.getByTestId(testId).filter({ visible: true }).last();
const followUp = (page, text) => page.getByTestId('report-follow-up').filter({ hasText: text });

async function setColorMode(page, mode) {
  await page.evaluate((name) => localStorage.setItem('ostrelle-color-mode', name), mode);
  await page.reload();
  await page.waitForFunction((name) => document.documentElement.classList.contains(`${name}-mode`), mode, WAIT);
}

// `end`, when given, brings the page's end into view for a second picture.
async function screenshots(page, name, ready, end) {
  if (!shots) return;
  await mkdir(shots, { recursive: true });
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    for (const mode of ['light', 'dark']) {
      await setColorMode(page, mode);
      await ready();
      await page.screenshot({ path: `${shots}/${name}-${width}x${height}-${mode}.png` });
      if (!end) continue;
      await end();
      await page.screenshot({ path: `${shots}/${name}-end-${width}x${height}-${mode}.png` });
    }
  }
}

// The report page while its report is still on its way: the callable's answers wait until the
// picture is taken.
async function loadingScreenshots(page, path) {
  if (!shots) return;
  await mkdir(shots, { recursive: true });
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    for (const mode of ['light', 'dark']) {
      await page.evaluate((name) => localStorage.setItem('ostrelle-color-mode', name), mode);
      const held = [];
      await page.route('**/dailyAi', (route) => held.push(route));
      await page.goto(`${server.origin}${path}`);
      await shown(page, 'report-loading').waitFor(WAIT);
      await page.screenshot({ path: `${shots}/report-loading-${width}x${height}-${mode}.png` });
      await page.unroute('**/dailyAi');
      for (const route of held) await route.continue().catch(() => undefined);
      await shown(page, 'report-title').waitFor(WAIT);
    }
  }
}

before(async () => {
  // The seed command writes the demo account's organization with its two reports.
  const seeded = await promisify(execFile)(process.execPath, [seedScript], { env: process.env });
  organizationId = /Organization (\S+)/.exec(seeded.stdout)?.[1];
  assert.ok(organizationId, seeded.stdout);
  const { email, password } = settings.seed;
  const { idToken } = await signInWithPassword(email, password);
  demo = { email, password, idToken, call: (name, data) => callable(idToken, name, data) };
  const { my, team } = await demo.call('dailyAi', { method: 'ALL_REPORTS', organizationId });
  weekly = my.find((report) => report.title === 'Your week in review');
  pulse = team.find((report) => report.title === 'Team pulse');
  assert.ok(weekly && pulse, 'the seeded reports');
  outsider = await account('outsider');
  ({ id: outsiderOrganizationId } = await createOrganization(outsider, `E2E outsider ${Date.now()}`));
  server = await serveDist(dist);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('reports', { timeout: 240_000 }, () => {
  it('keeps a follow-up of a seeded report, still kept after a reload, and drops it again', async () => {
    const page = await signedInPage(browser, server.origin, demo, `/${organizationId}/app/my-day/report/${weekly.id}`);
    await page.getByTestId('report-title').filter({ hasText: 'Your week in review' }).waitFor(WAIT);
    // The insights open the report without a heading; the highlights have theirs.
    assert.deepEqual(await page.getByTestId('report-section-heading').allTextContents(), ['Highlights']);
    assert.equal(await page.locator('[data-key="insights"] .ProseMirror strong').textContent(), 'three');
    const demoMeeting = followUp(page, 'Record a demo meeting');
    await demoMeeting.getByTestId('report-follow-up-bookmark').click();
    await page.locator('[data-testid="report-follow-up"][data-kept="true"]').waitFor(WAIT);
    await until(async () => {
      const kept = await keptActions();
      return kept.length === 1 && kept[0].label === 'Record a demo meeting' && kept[0].state === 'initial';
    }, 'the kept follow-up in the service');

    await page.reload();
    await page.getByTestId('report-title').waitFor(WAIT);
    await followUp(page, 'Record a demo meeting').and(page.locator('[data-kept="true"]')).waitFor(WAIT);
    assert.equal(await followUp(page, 'Share the transcript with the team').getAttribute('data-kept'), 'false');

    await followUp(page, 'Record a demo meeting').getByTestId('report-follow-up-bookmark').click();
    await followUp(page, 'Record a demo meeting').and(page.locator('[data-kept="false"]')).waitFor(WAIT);
    await until(async () => (await keptActions())[0]?.state === 'hidden', 'the dropped follow-up in the service');
    await page.reload();
    await page.getByTestId('report-title').waitFor(WAIT);
    assert.equal(await followUp(page, 'Record a demo meeting').getAttribute('data-kept'), 'false');
    // Keeping it again brings back the same action.
    await followUp(page, 'Record a demo meeting').getByTestId('report-follow-up-bookmark').click();
    await until(async () => {
      const kept = await keptActions();
      return kept.length === 1 && kept[0].state === 'initial';
    }, 'the follow-up kept again as the same action');
    await followUp(page, 'Record a demo meeting').and(page.locator('[data-kept="true"]')).waitFor(WAIT);
    await screenshots(page, 'report', () =>
      followUp(page, 'Record a demo meeting').and(page.locator('[data-kept="true"]')).waitFor(WAIT),
    );
    await loadingScreenshots(page, `/${organizationId}/app/my-day/report/${weekly.id}`);
    await page.close();
  });

  it("shows the team's Markdown report on the timeline's report page", async () => {
    const page = await signedInPage(browser, server.origin, demo, `/${organizationId}/app/timeline/report/${pulse.id}`);
    await page.locator('.report-content .ProseMirror h2').filter({ hasText: 'Team pulse' }).waitFor(WAIT);
    assert.deepEqual(await page.locator('.report-content .ProseMirror li').allTextContents(), [
      'Two tasks are in progress.',
      'The roadmap names the desktop app for Q1.',
    ]);
    // Opened afresh, the page shows a spinner while the reports are on their way, not a blank page.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/dailyAi', async (route) => {
      if (route.request().postData()?.includes('ALL_REPORTS')) await held;
      await route.continue();
    });
    await page.reload();
    await shown(page, 'report-loading').waitFor(WAIT);
    release();
    await page.locator('.report-content .ProseMirror h2').filter({ hasText: 'Team pulse' }).waitFor(WAIT);
    assert.equal(await page.getByTestId('report-loading').count(), 0);
    await page.close();
  });
});

describe('surveys', { timeout: 240_000 }, () => {
  const TEMPLATES = [
    'Employee Engagement Survey',
    'The Ultimate Startup Life Quiz',
    'Example Survey - All Question Types',
  ];

  it('lists the built-in surveys before the stored ones, opens a built-in one and deletes a stored one', async () => {
    const stored = await surveys(demo, {
      actionType: 'UPSERT_SURVEY',
      organizationId,
      survey: { title: 'Our retro', description: 'How did the sprint go?', scale: [], questions: [] },
    });
    const page = await signedInPage(browser, server.origin, demo, `/${organizationId}/app/surveys`);
    const titles = page.getByTestId('survey-card-title');
    await page.getByTestId('survey-card-title').filter({ hasText: 'Our retro' }).waitFor(WAIT);
    assert.deepEqual(await titles.allTextContents(), [...TEMPLATES, 'Our retro']);
    // A built-in survey offers no Delete that would do nothing; it says why instead.
    const cards = page.getByTestId('survey-card');
    assert.deepEqual(
      await cards.evaluateAll((all) =>
        all.map((card) => [
          !!card.querySelector('[data-testid="survey-delete"]'),
          card.querySelector('[data-testid="survey-built-in"]')?.textContent?.trim() ?? null,
        ]),
      ),
      [...TEMPLATES.map(() => [false, "Built-in survey: it can't be deleted."]), [true, null]],
    );

    await page
      .getByTestId('survey-card')
      .filter({ hasText: TEMPLATES[2] })
      .getByRole('button', { name: 'Edit' })
      .click();
    await page.waitForURL(`**/${organizationId}/app/surveys/exampleSurvey`, WAIT);
    await shown(page, 'survey-title').filter({ hasText: TEMPLATES[2] }).waitFor(WAIT);
    const types = await page
      .locator('[data-testid="survey-question"]:visible')
      .evaluateAll((questions) => questions.map((q) => q.dataset.type));
    assert.deepEqual([...new Set(types)].sort(), [
      'checkbox',
      'multiple_choice',
      'numeric_scale',
      'rating',
      'scale',
      'short_text',
      'single_choice',
      'textarea',
      'yes_no',
    ]);
    await screenshots(
      page,
      'survey',
      () => shown(page, 'survey-title').waitFor(WAIT),
      () => shown(page, 'survey-question').scrollIntoViewIfNeeded(),
    );

    await page.goto(`${server.origin}/${organizationId}/app/surveys`);
    const card = page.getByTestId('survey-card').filter({ hasText: 'Our retro' });
    await card.getByTestId('survey-delete').click();
    await card.waitFor({ state: 'detached', ...WAIT });
    // The list is drawn again from the answer after the delete; until then it may stand empty.
    await until(async () => (await titles.count()) > 0, 'the survey list after the delete');
    assert.deepEqual(await titles.allTextContents(), TEMPLATES);
    const left = await surveys(demo, { actionType: 'FETCH_SURVEYS', organizationId });
    assert.equal(
      left.some((survey) => survey.id === stored.id),
      false,
    );
    await screenshots(page, 'survey-list', () => page.getByTestId('survey-built-in').first().waitFor(WAIT));
    await page.close();
  });
});

describe("another organization's reports and surveys", { timeout: 120_000 }, () => {
  it('are refused when asked for directly', async () => {
    const kept = await surveys(demo, {
      actionType: 'UPSERT_SURVEY',
      organizationId,
      survey: { title: 'Private', description: '', scale: [], questions: [] },
    });
    const refused = [
      ['all reports', () => outsider.call('dailyAi', { method: 'ALL_REPORTS', organizationId })],
      [
        'a report in its own organization',
        () => outsider.call('dailyAi', { method: 'GET_REPORT', organizationId, reportId: weekly.id }),
      ],
      [
        'a report through his own organization',
        () =>
          outsider.call('dailyAi', {
            method: 'GET_REPORT',
            organizationId: outsiderOrganizationId,
            reportId: pulse.id,
          }),
      ],
      ['the surveys', () => surveys(outsider, { actionType: 'FETCH_SURVEYS', organizationId })],
      ['a survey', () => surveys(outsider, { actionType: 'GET_SURVEY', surveyId: kept.id, organizationId })],
    ];
    for (const [what, ask] of refused) await assert.rejects(ask, /permission-denied|PERMISSION_DENIED|403/, what);
    // Nor does the survey go away when he deletes it.
    await surveys(outsider, { actionType: 'DELETE_SURVEY', surveyId: kept.id }).catch(() => null);
    assert.equal(
      (await surveys(demo, { actionType: 'GET_SURVEY', surveyId: kept.id, organizationId }))?.title,
      'Private',
    );

    // His report page asks the service and shows nothing of it.
    const page = await signedInPage(browser, server.origin, outsider, `/${outsiderOrganizationId}/app/surveys`);
    await page.getByTestId('surveys-manage').waitFor(WAIT);
    const refusal = page.waitForResponse(
      (response) => response.url().endsWith('/dailyAi') && response.status() >= 400,
      WAIT,
    );
    await page.goto(`${server.origin}/${outsiderOrganizationId}/app/my-day/report/${pulse.id}`);
    await page.getByTestId('report-page').waitFor(WAIT);
    await refusal;
    assert.equal(await page.getByTestId('report-result').count(), 0);
    await page.close();
  });
});
