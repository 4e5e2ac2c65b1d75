// The profile page's fields: the name starts from the saved profile, nothing is sent on opening,
// and an emptied field falls back to the saved text.
import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { defineComponent, h } from 'vue';
import MeAboutMe from '../../organization/profile/MeAboutMe.vue';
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
