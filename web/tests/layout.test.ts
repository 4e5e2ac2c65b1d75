import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import { isChannelUnread, newestEntry, currentChannelOf } from '../core/layout/unread';
import {
  isDarkTheme,
  resolveColorMode,
  useNavigationChats,
  useSlideouts,
  useTheme,
  resetThemeWatchers,
  COLOR_MODE_KEY,
} from '../core/layout/composables';
import { channelActions } from '../app/layout/labels';
import { useColorMode } from '../core/ui/color-mode';
import { isPhoneWidth } from '../core/ui/device';
import CSlideOver from '../app/layout/components/CSlideOver.vue';
import AlertDialog from '../app/layout/components/AlertDialog.vue';

const ME = 'me';
const entry = (ownerId: string, seconds: number | undefined, label = 'design', type = 'note') => ({
  ownerId,
  createdAt: seconds === undefined ? {} : { _seconds: seconds },
  attributes: { label, daily: { type } },
});

describe('unread mark of a channel', () => {
  const cases: Array<[string, Parameters<typeof isChannelUnread>[0], boolean]> = [
    ['no entry', { newest: undefined, channelId: 'design', currentChannelId: 'x', uid: ME, labelsState: {} }, false],
    [
      'entry without creation time',
      { newest: entry('bob', undefined), channelId: 'design', currentChannelId: 'x', uid: ME, labelsState: {} },
      false,
    ],
    [
      'never viewed, entry by someone else',
      { newest: entry('bob', 100), channelId: 'design', currentChannelId: 'x', uid: ME, labelsState: {} },
      true,
    ],
    [
      'never viewed, own newest entry',
      { newest: entry(ME, 100), channelId: 'design', currentChannelId: 'x', uid: ME, labelsState: {} },
      false,
    ],
    [
      'never viewed, channel being read',
      { newest: entry('bob', 100), channelId: 'design', currentChannelId: 'design', uid: ME, labelsState: {} },
      false,
    ],
    [
      'viewed before the entry (_seconds)',
      {
        newest: entry('bob', 100),
        channelId: 'design',
        currentChannelId: 'x',
        uid: ME,
        labelsState: { design: { lastViewed: { _seconds: 99 } } },
      },
      true,
    ],
    [
      'viewed after the entry (_seconds)',
      {
        newest: entry('bob', 100),
        channelId: 'design',
        currentChannelId: 'x',
        uid: ME,
        labelsState: { design: { lastViewed: { _seconds: 101 } } },
      },
      false,
    ],
    [
      'viewed at the same second',
      {
        newest: entry('bob', 100),
        channelId: 'design',
        currentChannelId: 'x',
        uid: ME,
        labelsState: { design: { lastViewed: { _seconds: 100 } } },
      },
      false,
    ],
    [
      'viewed after the entry (seconds)',
      {
        newest: entry('bob', 100),
        channelId: 'design',
        currentChannelId: 'x',
        uid: ME,
        labelsState: { design: { lastViewed: { seconds: 101 } } },
      },
      false,
    ],
    [
      'viewed before the entry (seconds)',
      {
        newest: entry('bob', 100),
        channelId: 'design',
        currentChannelId: 'x',
        uid: ME,
        labelsState: { design: { lastViewed: { seconds: 50 } } },
      },
      true,
    ],
    [
      'state without lastViewed',
      { newest: entry('bob', 100), channelId: 'design', currentChannelId: 'x', uid: ME, labelsState: { design: {} } },
      true,
    ],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(isChannelUnread(input)).toBe(expected);
  });

  it('takes the first matching entry as the newest; daily-update matches by type', () => {
    const entries = [
      entry('a', 3, 'other'),
      entry('b', 2, 'design'),
      entry('c', 1, 'x', 'today'),
      entry('d', 0, 'design'),
    ];
    expect(newestEntry(entries, 'design')?.ownerId).toBe('b');
    expect(newestEntry(entries, 'daily-update')?.ownerId).toBe('c');
    expect([currentChannelOf(undefined), currentChannelOf(''), currentChannelOf('design')]).toEqual([
      'daily-update',
      'daily-update',
      'design',
    ]);
  });
});

describe('channel actions', () => {
  const cases: Array<[string, Record<string, unknown>, string[]]> = [
    ['daily-update', { id: 'daily-update', ownerId: ME, visibility: 'organization' }, []],
    ['uncategorized', { id: '__uncategorized', ownerId: ME, visibility: 'organization' }, []],
    ['meeting notes', { id: 'private-meeting-notes', visibility: 'private', members: [ME] }, []],
    ['own private channel', { id: 'c', ownerId: ME, visibility: 'private', members: [] }, ['edit', 'delete']],
    [
      'member of a private channel',
      { id: 'c', ownerId: 'bob', visibility: 'private', members: [ME] },
      ['edit', 'delete'],
    ],
    [
      'organization channel of someone else',
      { id: 'c', ownerId: 'bob', visibility: 'organization', members: ['bob'] },
      ['edit', 'delete'],
    ],
    ['foreign private channel', { id: 'c', ownerId: 'bob', visibility: 'private', members: ['bob'] }, []],
  ];
  it.each(cases)('%s', (_name, label, expected) => expect(channelActions(label, ME)).toEqual(expected));
});

describe('slide-over registry', () => {
  const Body = defineComponent({ template: '<p />' });
  const Other = defineComponent({ template: '<span />' });

  it('reopens a known id with new props but its first title and component; close keeps, remove deletes', () => {
    const { slideouts, openSlideout, closeSlideout, removeSlideout } = useSlideouts();
    openSlideout('entry', 'First', Body, undefined, { id: 1 });
    closeSlideout('entry');
    expect(slideouts.value[0]!.isOpen).toBe(false);
    openSlideout('entry', 'Second', Other, undefined, { id: 2 });
    expect(slideouts.value).toHaveLength(1);
    expect(slideouts.value[0]).toMatchObject({ title: 'First', isOpen: true, props: { id: 2 } });
    expect(slideouts.value[0]!.component).toBe(Body);
    openSlideout('other', 'Other', Other);
    expect(slideouts.value[1]!.props).toEqual({});
    removeSlideout('entry');
    expect(slideouts.value.map((s) => s.id)).toEqual(['other']);
  });

  it('the panel closes on its backdrop and close button, not on a click in its body', async () => {
    const wrapper = mount(CSlideOver, {
      props: { modelValue: true, title: 'Panel' },
      slots: { default: '<button class="inside">x</button>' },
      attachTo: document.body,
    });
    (document.querySelector('.inside') as HTMLElement).click();
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    (document.querySelector('.c-slide-over-backdrop') as HTMLElement).click();
    (document.querySelector('.c-slide-over-close') as HTMLElement).click();
    expect(wrapper.emitted('update:modelValue')).toEqual([[false], [false]]);
    wrapper.unmount();
  });

  it('the alert dialog emits confirm or cancel, then closes', async () => {
    const wrapper = mount(AlertDialog, { props: { modelValue: true, title: 'Sure?' }, attachTo: document.body });
    expect(document.querySelector('.alert-dialog-cancel')?.textContent).toBe('Cancel');
    (document.querySelector('.alert-dialog-confirm') as HTMLElement).click();
    (document.querySelector('.alert-dialog-cancel') as HTMLElement).click();
    expect(Object.keys(wrapper.emitted())).toEqual(expect.arrayContaining(['confirm', 'cancel']));
    expect(wrapper.emitted('update:modelValue')).toEqual([[false], [false]]);
    wrapper.unmount();
  });
});

describe('theme and window width', () => {
  afterEach(() => {
    resetThemeWatchers();
    vi.unstubAllGlobals();
    document.documentElement.className = '';
  });

  it.each([
    ['dark', 'dark', false, true],
    ['light', 'light', true, false],
    ['system', 'dark', true, true],
    ['system', 'light', false, false],
  ])('preference %s resolves to %s (system dark %s); dark %s', (preference, resolved, systemDark, dark) => {
    expect(resolveColorMode(preference, systemDark)).toBe(resolved);
    expect(isDarkTheme(preference, resolved)).toBe(dark);
  });

  it('is never dark outside a window', () => expect(isDarkTheme('dark', 'dark', false)).toBe(false));

  it('a new preference resolves, is stored and swaps the root classes', async () => {
    const { setTheme, initTheme, isDark } = useTheme();
    initTheme();
    setTheme('light');
    await nextTick();
    await nextTick();
    expect(useColorMode().value.value).toBe('light');
    expect(localStorage.getItem(COLOR_MODE_KEY)).toBe('light');
    expect(isDark.value).toBe(false);
    const classes = document.documentElement.classList;
    expect([classes.contains('light-mode'), classes.contains('dark-mode'), classes.contains('dark')]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it.each([
    [769, true],
    [768, false],
  ])('the navigation starts shown at %i px: %s', (width, shown) => {
    vi.stubGlobal('innerWidth', width);
    expect(useNavigationChats().visible.value).toBe(shown);
  });

  it.each([
    [640, true],
    [641, false],
  ])('a %i px window is a mobile device: %s', (width, mobile) => {
    vi.stubGlobal('innerWidth', width);
    expect(isPhoneWidth()).toBe(mobile);
  });
});
