import { mount, flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { createMemoryHistory, createRouter } from 'vue-router';
import EntryView from '../../entries/components/EntryView.vue';
import { entryAuthor } from '../../entries/model/author';
import { entryBody, NOTE_UNAVAILABLE, showsTitle, sortDailyTasks } from '../../entries/model/entry-view';
import { useDailyAppState } from '../../core/store/initialize';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { USER_SETTINGS_KEY, userSettingsChanged } from '../../entries/composables/user-settings';

const doc = (text: string) => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
const HOSTILE = '<img src=x onerror="alert(1)"><a href="javascript:alert(1)">x</a><script>alert(2)</script><b>kept</b>';

describe('entry body', () => {
  it.each([
    [
      'summary first',
      { source: 'daily', content: doc('full'), attributes: { daily: { summary: doc('sum') } } },
      false,
      'summary',
    ],
    [
      'full text once toggled',
      { source: 'daily', content: doc('full'), attributes: { daily: { summary: doc('sum') } } },
      true,
      'document',
    ],
    [
      'document text of an editor entry',
      { source: 'daily', contentAsJsonString: JSON.stringify(doc('a')) },
      false,
      'document',
    ],
    [
      'plain text when the document does not parse',
      { source: 'daily', contentAsJsonString: '{bad', contentAsString: 'plain' },
      false,
      'html',
    ],
    [
      'plain text of an entry from elsewhere',
      { source: 'slack', content: doc('x'), contentAsString: 'plain' },
      false,
      'html',
    ],
    ['nothing to show', { source: 'slack', contentAsString: '  ' }, false, 'unavailable'],
  ])('%s', (_name, entry, full, kind) => {
    expect(entryBody(entry as never, full).kind).toBe(kind);
  });

  it('passes the plain text through the one sanitiser', () => {
    const body = entryBody({ contentAsString: HOSTILE }, false);
    expect(body.kind).toBe('html');
    const html = (body as { html: string }).html;
    expect(html).toContain('<b>kept</b>');
    expect(html).not.toMatch(/onerror|javascript:|<script/i);
  });

  it('hides the title in the daily-update channel by id, not by a channel name', () => {
    expect(showsTitle('daily-update', false)).toBe(false);
    expect(showsTitle('my-channel-called-daily-update', false)).toBe(true);
    expect(showsTitle('x', true)).toBe(false);
  });

  it("orders a daily update's tasks in progress first, completed last, stable otherwise", () => {
    const tasks = [
      { id: 'a', status: 'COMPLETED' },
      { id: 'b', status: 'TODO' },
      { id: 'c', status: { id: 'IN_PROGRESS' } },
      { id: 'd', status: 'BACKLOG' },
      { id: 'e', status: 'IN_PROGRESS' },
    ];
    expect(sortDailyTasks(tasks).map((task) => task.id)).toEqual(['c', 'e', 'b', 'd', 'a']);
  });
});

describe('entry author', () => {
  const collaborators = [{ uid: 'u1', displayName: 'Ada Lovelace', photoURL: 'https://p/1' }];
  const slack = [
    {
      remoteUserId: 'S1',
      remoteUserName: 'ada.slack',
      internalUID: null,
      metadata: { image_192: 'https://s/1' },
      remoteUserEmail: 'a@x',
    },
  ];
  it.each([
    ['a member', 'u1', { uid: 'u1', displayName: 'Ada Lovelace', photoURL: 'https://p/1' }],
    [
      'a Slack user',
      'integration_slack_S1',
      { uid: 'integration_slack_S1', displayName: 'ada.slack', photoURL: 'https://s/1', integrationType: 'slack' },
    ],
    ['nobody known', 'u9', null],
  ])('%s', (_name, ownerId, expected) => {
    const author = entryAuthor(ownerId, collaborators, slack as never);
    if (expected === null) expect(author).toBeNull();
    else expect(author).toMatchObject(expected);
  });
});

function mountView(widget: Record<string, unknown>, props: Record<string, unknown> = {}) {
  useCurrentUser().value = { uid: 'u1', email: null, displayName: 'Ada' };
  useDailyAppState().value.actual = {
    labels: [
      { id: 'daily-update', name: 'Daily Update' },
      { id: 'c1', name: 'Daily Update', emoji: '📣' },
    ],
    collaborators: [{ uid: 'u1', displayName: 'Ada Lovelace' }],
    activeOrganization: { id: 'org' },
  } as never;
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:p(.*)*', component: { render: () => null } }],
  });
  return mount(EntryView, {
    attachTo: document.body,
    props: {
      widget: { id: 'w1', ownerId: 'u1', title: 'Hello title', ...widget },
      modules: ['disable-footer'],
      ...props,
    },
    global: { plugins: [router] },
  });
}

const routeOf = (view: ReturnType<typeof mountView>) => view.vm.$router.currentRoute.value.fullPath;

describe('EntryView', () => {
  it('renders hostile plain text without scripts, handlers or script links', async () => {
    const view = mountView({ source: 'slack', contentAsString: HOSTILE, attributes: { label: 'c1' } });
    await flushPromises();
    const html = view.get('[data-testid="entry-html"]').element.innerHTML;
    expect(html).toContain('kept');
    expect(html).not.toMatch(/onerror|javascript:|<script/i);
    // A user channel named "Daily Update" keeps the title.
    expect(view.get('[data-testid="entry-title"]').text()).toBe('Hello title');
    expect(view.get('[data-testid="entry-channel-chip"]').text()).toContain('Daily Update');
    view.unmount();
  });

  it('hides the title in the daily-update channel and says when nothing can be shown', async () => {
    const view = mountView({ attributes: { label: 'daily-update' } });
    await flushPromises();
    expect(view.find('[data-testid="entry-title"]').exists()).toBe(false);
    expect(view.get('[data-testid="entry-unavailable"]').text()).toBe(NOTE_UNAVAILABLE);
    view.unmount();
  });
});

describe('mood in the entry view', () => {
  const mood = { label: 'Good', emoji: '😊', classList: 'bg-grass-800', classListButton: 'bg-grass/80' };
  afterEach(() => {
    localStorage.clear();
    userSettingsChanged();
  });

  // Read-only: the user's settings choose the halves, unset hours read 0 and a missing mood "Missing".
  it.each([
    ['both halves', { hours: true, mood: true }, { hours: 3, mood }, '3h 😊Good'],
    ['only what the settings turn on', { mood: true }, { hours: 3, mood }, '😊Good'],
    ['nothing with both settings off', {}, { hours: 3, mood }, ''],
    ['"Missing" beside the hours', { hours: true, mood: true }, { hours: 5 }, '5h Missing'],
    ['"0h" beside a mood without hours', { hours: true, mood: true }, { mood }, '0h 😊Good'],
  ])('shows %s', async (_name, settings, daily, text) => {
    localStorage.setItem(USER_SETTINGS_KEY, JSON.stringify(settings));
    userSettingsChanged();
    const view = mountView({ attributes: { label: 'c1', daily: { type: 'today', ...daily } } });
    await flushPromises();
    const shown = view.find('[data-testid="entry-view-header"] [data-testid="entry-mood"]');
    expect(shown.exists() ? shown.text().replace(/\s+/g, ' ').trim() : '').toBe(text);
    view.unmount();
  });
});

describe('pressing an entry', () => {
  const withLink = {
    type: 'doc',
    content: [
      {
        type: 'paragraph',
        content: [
          { type: 'text', text: 'See ' },
          { type: 'text', text: 'the plan', marks: [{ type: 'link', attrs: { href: 'https://example.com/' } }] },
        ],
      },
    ],
  };
  const note = { source: 'daily', contentAsJsonString: JSON.stringify(withLink), attributes: { label: 'c1' } };
  const summarised = { ...note, attributes: { label: 'c1', daily: { summary: doc('short') } } };

  it.each([
    ['the title opens the post page', note, {}, '[data-testid="entry-title"]', '/org/app/timeline/w1'],
    ['a body without a summary opens the post page', note, {}, '[data-testid="entry-body"] p', '/org/app/timeline/w1'],
    ['a link in the body stays', note, {}, '[data-testid="entry-body"] a', '/'],
    ['a body with a summary toggles instead', summarised, {}, '[data-testid="entry-body"] p', '/'],
    ['the post page stays', note, { notificationView: true }, '[data-testid="entry-title"]', '/'],
  ])('%s', async (_name, widget, props, target, path) => {
    const view = mountView(widget, props);
    await flushPromises();
    const pressed = view.get(target).element as HTMLElement;
    // A link's own navigation is not the page's business here.
    pressed.addEventListener('click', (event) => event.preventDefault(), { once: true });
    pressed.click();
    await flushPromises();
    expect(routeOf(view)).toBe(path);
    view.unmount();
  });
});
