// The note page's lookup of a saved entry and what it hands the editor.
import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import NotePage from '../../entries/components/NotePage.vue';
import { serializeParams } from '../../entries/composables/open-entry';
import { getDocumentById, idFilter } from '../../core/gateway/document-lookup';
import { useDailyAppState } from '../../core/store/initialize';

const EditorStub = defineComponent({
  name: 'EntryCreateContent',
  inheritAttrs: false,
  setup(_, { attrs }) {
    return () => h('div', { 'data-testid': 'editor', 'data-props': JSON.stringify(attrs) });
  },
});
const Passthrough = defineComponent({
  setup:
    (_, { slots }) =>
    () =>
      h('div', slots.default?.()),
});

const TODAY = {
  id: 'today-1',
  ownerId: 'me',
  title: 'Me - today',
  attributes: { label: 'daily-update', daily: { type: 'today', tasks: [] } },
  contentAsJsonString: '{"type":"doc"}',
};

function seedStore(posts: unknown[]) {
  useDailyAppState().value = {
    initialized: true,
    lastRefreshAt: 1,
    actual: {
      activeOrganization: { id: 'org' },
      posts: posts as never,
      search: { searchToken: { publicToken: 'public-key', expiresAt: Date.now() / 1000 + 3600 } },
    },
  };
}

async function open(path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/:organizationId/app/note/:id?', component: NotePage },
      { path: '/:organizationId/app/my-day/:id?', component: { render: () => null } },
    ],
  });
  await router.push(path);
  const wrapper = mount(NotePage, {
    global: {
      plugins: [router],
      stubs: { EntryCreateContent: EditorStub, IonPage: Passthrough, IonContent: Passthrough },
    },
  });
  await flushPromises();
  return Object.assign(wrapper, { router });
}

const editorProps = (wrapper: Awaited<ReturnType<typeof open>>) =>
  JSON.parse(wrapper.get('[data-testid="editor"]').attributes('data-props')!);

let fetchMock: ReturnType<typeof vi.fn>;
beforeEach(() => {
  window.__OSTRELLE_CONFIG__ = {
    useEmulator: false,
    collectionName: 'widget',
    search: { host: 'search.test', port: 8108, protocol: 'http', conversationModelId: '' },
  } as never;
  fetchMock = vi.fn(async () => new Response(JSON.stringify({ hits: [] }), { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__OSTRELLE_CONFIG__;
});

describe('note page for a saved entry', () => {
  it("takes today's update from the store and keeps its type and the requested step", async () => {
    seedStore([TODAY]);
    // What "Edit" in the priorities sends, but with a query type that disagrees with the record.
    const query = new URLSearchParams(
      serializeParams({ type: 'note', initialActiveStep: 'tasks', labelId: 'daily-update' }),
    );
    const wrapper = await open(`/org/app/note/today-1?${query}`);
    const props = editorProps(wrapper);
    expect(props).toMatchObject({ type: 'today', 'initial-active-step': 'tasks', trigger: 'today-1' });
    expect(props.entry.id).toBe('today-1');
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('asks search only when the store lacks the entry, with the id quoted in the filter', async () => {
    seedStore([]);
    fetchMock.mockResolvedValueOnce(
      new Response(JSON.stringify({ hits: [{ document: { ...TODAY, id: 'abc' } }] }), { status: 200 }),
    );
    const wrapper = await open('/org/app/note/abc');
    const url = new URL(String(fetchMock.mock.calls[0]![0]));
    expect(url.searchParams.get('filter_by')).toBe('id:=`abc`');
    expect(url.pathname).toBe('/collections/widget/documents/search');
    expect(editorProps(wrapper)).toMatchObject({ type: 'today', trigger: 'abc' });
  });

  it('an id that would widen the filter is not looked up and reads as not found', async () => {
    seedStore([]);
    const wrapper = await open(`/org/app/note/${encodeURIComponent('x` || ownerId:!=`')}`);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(wrapper.find('[data-testid="note-missing"]').exists()).toBe(true);
  });

  it('"new" ignores an id in its query record', async () => {
    seedStore([TODAY]);
    const query = new URLSearchParams(
      serializeParams({ type: 'note', widget: { id: 'today-1', title: 'Borrowed' } as never }),
    );
    const wrapper = await open(`/org/app/note/new?${query}`);
    const props = editorProps(wrapper);
    expect(props.entry).toMatchObject({ id: null, title: 'Borrowed' });
    expect(props.type).toBe('note');
  });
});

describe('closing the note page', () => {
  const ENGINEERING = { ...TODAY, id: 'eng-1', attributes: { label: 'engineering', daily: { type: 'note' } } };
  it.each([
    ["the entry's own channel when the address names none", '/org/app/note/eng-1', '/org/app/my-day/engineering'],
    [
      'the channel the address names',
      `/org/app/note/eng-1?${new URLSearchParams({ labelId: 'other' })}`,
      '/org/app/my-day/other',
    ],
    ['My Day for a new entry without a channel', '/org/app/note/new', '/org/app/my-day'],
  ])('goes to %s', async (_name, path, target) => {
    seedStore([ENGINEERING]);
    const wrapper = await open(path);
    const close = wrapper.findComponent(EditorStub).vm.$attrs['on-close-function'] as () => void;
    close();
    await flushPromises();
    expect(wrapper.router.currentRoute.value.path).toBe(target);
  });
});

describe('document lookup', () => {
  it.each([
    ['abc', 'id:=`abc`'],
    ['a b&&c', 'id:=`a b&&c`'],
    ['x`||y', null],
    ['', null],
  ])('the filter for %j is %j', (id, filter) => {
    expect(idFilter(id)).toBe(filter);
  });

  it('renews a key that expires within five minutes once, and fails without a hit', async () => {
    const keys = [
      { publicToken: 'old', expiresAt: 1000 + 4 * 60 },
      { publicToken: 'new', expiresAt: 1000 + 3600 },
    ];
    const renewKey = vi.fn(async () => keys.shift());
    const fetcher = vi.fn(async () => new Response(JSON.stringify({ hits: [] })));
    await expect(
      getDocumentById('abc', {
        key: () => keys[0],
        renewKey,
        fetch: fetcher as never,
        baseUrl: 'http://search.test',
        now: () => 1000,
      }),
    ).rejects.toThrow('Document not found');
    expect(renewKey).toHaveBeenCalledTimes(1);
    expect((fetcher.mock.calls[0] as unknown as [string, RequestInit])[1].headers).toEqual({
      'X-TYPESENSE-API-KEY': 'new',
    });
  });
});
