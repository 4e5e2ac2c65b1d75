// The profile page's fields: the name starts from the saved profile, nothing is sent on opening,
// and an emptied field falls back to the saved text.
import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { snapshotMarkdown } from '../../../emulators/functions/src/snapshot-markdown';
import { LINK_FIXED_ATTRS, markdownParts, markdownToSafeHtml } from '../../editor/sanitize';
import MeAboutMe from '../../organization/profile/MeAboutMe.vue';
import MeMarkdownSnapshot from '../../organization/profile/MeMarkdownSnapshot.vue';
import MePage from '../../organization/profile/MePage.vue';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDailyAppState } from '../../core/store/initialize';
import { answeringClient, mountWithMessages, signedInWith } from '../tasks/helpers';

const Passthrough = defineComponent({
  setup:
    (_, { slots }) =>
    () =>
      h('div', slots.default?.()),
});

function mountPage() {
  return mountWithMessages(MePage, {
    global: {
      stubs: { IonPage: Passthrough, IonContent: Passthrough, NavigationHeader: true, MeIndexList: true },
    },
  });
}

afterEach(() => {
  useCallableClientForTests(null);
  localStorage.clear();
});

describe('profile page fields', () => {
  it.each([
    ['the saved profile name over the account name', 'Saved Name', 'Account Name', 'Saved Name'],
    ['the account name without a saved one', undefined, 'Account Name', 'Account Name'],
    ['"Unknown" without either', undefined, null, 'Unknown'],
  ])('shows %s and sends nothing on opening', async (_name, saved, account, expected) => {
    const calls = answeringClient(() => ({}));
    signedInWith({ dailyProfile: saved === undefined ? {} : { displayName: saved } } as never);
    useCurrentUser().value = { uid: 'u1', email: 'me@ostrelle.test', displayName: account };
    const page = mountPage();
    await flushPromises();
    expect(page.get('[data-testid="me-name"]').text()).toBe(expected);
    expect(calls).toEqual([]);
    page.unmount();
  });

  it('follows a profile that arrives after the page, without saving it back', async () => {
    const calls = answeringClient(() => ({}));
    signedInWith({ dailyProfile: {} } as never);
    const page = mountPage();
    await flushPromises();
    useDailyAppState().value.actual.dailyProfile = { displayName: 'Late Name' } as never;
    await flushPromises();
    expect(page.get('[data-testid="me-name"]').text()).toBe('Late Name');
    expect(calls).toEqual([]);
    page.unmount();
  });

  it('an emptied about-me shows the saved text again and sends nothing', async () => {
    const calls = answeringClient(() => ({}));
    signedInWith({ dailyProfile: { displayName: 'Me', aboutMe: 'Saved lines' } } as never);
    const page = mountPage();
    await flushPromises();
    page.findComponent(MeAboutMe).vm.$emit('update:modelValue', '');
    await flushPromises();
    expect(page.get('[data-testid="me-about-text"]').text()).toBe('Saved lines');
    expect(calls).toEqual([]);
    page.unmount();
  });
});

describe('the export modal', () => {
  // The service's own Markdown of entries a member typed markup and Markdown into, and markup the
  // sanitiser must take out if it ever came through.
  const typed = ['**bold** and <b>tags</b>', '<img src=x onerror=alert(1)>', '- one\n- two', '# not a heading'];
  const exported = (prefix: string) =>
    snapshotMarkdown({
      organizationName: `${prefix} team`,
      vision: 'Ship it',
      values: '',
      goals: ['A goal'],
      entries: typed.map((text, index) => ({ title: `${prefix} entry ${index}`, meta: ['Ada', 'today'], text })),
      daysRange: 7,
    }) +
    '\n\n<script>window.__exportRan = true</script><a href="javascript:alert(1)">link</a>\n\n[site](https://example.com)';

  function mountExport() {
    return mountWithMessages(MeMarkdownSnapshot, {
      global: {
        stubs: {
          MeSheet: Passthrough,
          IonHeader: Passthrough,
          IonToolbar: Passthrough,
          IonTitle: Passthrough,
          IonButtons: Passthrough,
          IonButton: Passthrough,
          IonContent: Passthrough,
          IonToggle: true,
          IonInput: true,
        },
      },
    });
  }

  it('shows each result as the sanitised Markdown in a plain element, with no editor', async () => {
    const answers = [exported('First'), exported('Second')];
    const calls = answeringClient(() => answers[calls.length - 1]);
    signedInWith({} as never);
    const modal = mountExport();
    await modal.get('[data-testid="me-snapshot"]').trigger('click');
    for (const [index, text] of answers.entries()) {
      await modal.get('[data-testid="me-snapshot-generate"]').trigger('click');
      await flushPromises();
      const result = modal.get('[data-testid="me-snapshot-result"]').element;
      const expected = document.createElement('div');
      expected.innerHTML = markdownToSafeHtml(text);
      for (const link of expected.querySelectorAll('a[href]')) {
        for (const [name, value] of Object.entries(LINK_FIXED_ATTRS)) link.setAttribute(name, value);
      }
      expect(result.innerHTML).toBe(expected.innerHTML);
      expect(result.querySelectorAll('a[href="https://example.com"][target="_blank"]')).toHaveLength(1);
      expect(result.querySelector('h1')!.textContent).toBe(index === 0 ? 'First team' : 'Second team');
      expect(result.querySelectorAll('h3')).toHaveLength(typed.length);
      expect(result.querySelectorAll('script, img, [onerror], [href^="javascript"]')).toHaveLength(0);
      expect(modal.element.querySelectorAll('.ProseMirror, [contenteditable]')).toHaveLength(0);
      await modal.get('[data-testid="me-snapshot-again"]').trigger('click');
    }
    expect(calls.map((call) => call.data.type)).toEqual(['MARKDOWN_SNAPSHOT', 'MARKDOWN_SNAPSHOT']);
    expect((window as { __exportRan?: boolean }).__exportRan).toBeUndefined();
    modal.unmount();
  });
});

describe('a long export', () => {
  // A team's worth of entries, each with text that looks like structure.
  const long = snapshotMarkdown({
    organizationName: 'Big team',
    vision: '',
    values: '',
    goals: [],
    members: [{ name: 'Ada', role: 'Lead' }],
    entries: Array.from({ length: 300 }, (_, index) => ({
      title: `Entry ${index}`,
      meta: ['Ada', 'today'],
      text: `Line one of ${index}\n# not a heading\n- not a list\n\n<b>not bold</b>`,
    })),
    daysRange: 30,
  });

  it.each([1_000, 16_000, 1_000_000])('cut into parts of about %d characters, renders as the whole', (size) => {
    const parts = markdownParts(long, size);
    expect(parts.join('')).toBe(long);
    if (size < long.length) expect(parts.length).toBeGreaterThan(1);
    for (const part of parts.slice(0, -1)) expect(part.length).toBeGreaterThanOrEqual(size);
    expect(parts.map(markdownToSafeHtml).join('')).toBe(markdownToSafeHtml(long));
  });

  it('in the modal, is busy until its last part and then holds the whole', async () => {
    answeringClient(() => long);
    signedInWith({} as never);
    const modal = mountWithMessages(MeMarkdownSnapshot, {
      global: {
        stubs: Object.fromEntries(
          ['MeSheet', 'IonHeader', 'IonToolbar', 'IonTitle', 'IonButtons', 'IonButton', 'IonContent'].map((name) => [
            name,
            Passthrough,
          ]),
        ),
      },
    });
    await modal.get('[data-testid="me-snapshot"]').trigger('click');
    await modal.get('[data-testid="me-snapshot-generate"]').trigger('click');
    await flushPromises();
    const result = modal.get('[data-testid="me-snapshot-result"]').element;
    expect(result.getAttribute('aria-busy')).toBe('true');
    expect(result.querySelector('h1')!.textContent).toBe('Big team');
    // The frame that first shows the top shows nothing else: the rest starts in the frame after.
    const top = document.createElement('div');
    top.innerHTML = markdownToSafeHtml(markdownParts(long, 6_000)[0]!);
    for (let frame = 0; frame < 2; frame += 1) {
      expect(result.innerHTML).toBe(top.innerHTML);
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    await vi.waitFor(() => expect(result.getAttribute('aria-busy')).toBe('false'), { timeout: 10_000 });
    const expected = document.createElement('div');
    expected.innerHTML = markdownToSafeHtml(long);
    expect(result.innerHTML).toBe(expected.innerHTML);
    modal.unmount();
  });
});
