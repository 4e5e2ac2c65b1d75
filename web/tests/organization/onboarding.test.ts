// The onboarding's choices: which channels are kept, in which order, and what each step stores.
import { flushPromises, mount } from '@vue/test-utils';
import { beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import { combinedSelection, readPreviousSelection } from '../../ai/ai-channels';
import OnboardingChannelsPage from '../../entries/onboarding/OnboardingChannelsPage.vue';
import OnboardingPage from '../../entries/onboarding/OnboardingPage.vue';
import { DEFAULT_CHANNELS, toggleChoice } from '../../entries/onboarding/onboarding';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import { answeringClient } from '../tasks/helpers';

const Passthrough = defineComponent({
  setup:
    (_, { slots }) =>
    () =>
      h('div', slots.default?.()),
});

describe('the channel selection', () => {
  it.each([
    ['clicks add in the order chosen', ['feedback', 'general'], ['feedback', 'general']],
    ['a second click removes', ['feedback', 'general', 'feedback'], ['general']],
    ['removing every channel leaves none', ['ideas', 'standup', 'ideas', 'standup'], []],
    ['a channel chosen again goes to the end', ['ideas', 'standup', 'ideas', 'ideas'], ['standup', 'ideas']],
  ])('%s', (_, clicks, expected) => {
    expect(clicks.reduce<string[]>(toggleChoice, [])).toEqual(expected);
  });

  it('offers the six default channels in their order', () => {
    expect(DEFAULT_CHANNELS.map((channel) => channel.id)).toEqual([
      'general',
      'announcements',
      'standup',
      'ideas',
      'celebrations',
      'feedback',
    ]);
  });
});

describe('joining the two steps', () => {
  it.each([
    ['a missing earlier choice counts as none', null, ['design'], ['design']],
    ['an unreadable earlier choice counts as none', '{oops', ['design'], ['design']],
    [
      'ids chosen twice stay at their first place',
      '["general","standup"]',
      ['standup', 'design'],
      ['general', 'standup', 'design'],
    ],
  ])('%s', (_, stored, picked, expected) => {
    expect(combinedSelection(readPreviousSelection(stored), picked)).toEqual(expected);
  });
});

async function mountStep(component: object, path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/:organizationId/app/onboarding', component: OnboardingPage },
      { path: '/:organizationId/app/onboarding/channels', component: OnboardingChannelsPage },
      { path: '/:organizationId/app/onboarding/ai-channels', component: { render: () => null } },
    ],
  });
  await router.push(path);
  const wrapper = mount(component, {
    global: {
      plugins: [router],
      stubs: { IonPage: Passthrough, IonContent: Passthrough, NavigationHeader: Passthrough },
    },
  });
  await flushPromises();
  return { wrapper, router };
}

describe('the onboarding steps', () => {
  beforeEach(() => localStorage.clear());

  it('step 1 continues only with a card chosen and stores the last choice', async () => {
    const { wrapper, router } = await mountStep(OnboardingPage, '/org-1/app/onboarding');
    const next = wrapper.get('[data-testid="onboarding-continue"]');
    expect(next.attributes('disabled')).toBeDefined();
    await wrapper.get('[data-testid="onboarding-integrate"]').trigger('click');
    await wrapper.get('[data-testid="onboarding-standalone"]').trigger('click');
    expect(next.attributes('disabled')).toBeUndefined();
    await next.trigger('click');
    await flushPromises();
    expect(localStorage.getItem('onboarding_setup_type')).toBe('standalone');
    expect(router.currentRoute.value.fullPath).toBe('/org-1/app/onboarding/channels');
  });

  it('step 2 stores the chosen ids and disables Continue again when none is left', async () => {
    const { wrapper, router } = await mountStep(OnboardingChannelsPage, '/org-1/app/onboarding/channels');
    const card = (id: string) => wrapper.get(`[data-testid="onboarding-channel-${id}"]`);
    const next = wrapper.get('[data-testid="onboarding-channels-continue"]');
    await card('feedback').trigger('click');
    await card('general').trigger('click');
    await card('feedback').trigger('click');
    expect(wrapper.get('[data-testid="onboarding-count"]').text()).toBe('1 channels selected');
    await card('general').trigger('click');
    expect(next.attributes('disabled')).toBeDefined();
    expect(wrapper.get('[data-testid="onboarding-count"]').text()).toBe('0 channels selected');
    await card('ideas').trigger('click');
    // The service answers the channel it saved.
    const calls = answeringClient((_, data) => ({ ...(data.label as object), id: 'ideas-1' }));
    await next.trigger('click');
    await flushPromises();
    useCallableClientForTests(null);
    expect(JSON.parse(localStorage.getItem('selected_default_channels') ?? 'null')).toEqual(['ideas']);
    expect(router.currentRoute.value.fullPath).toBe('/org-1/app/onboarding/ai-channels');
    expect(calls.map(({ data }) => [data.actionType, (data.label as { name?: string }).name])).toEqual([
      ['UPSERT_LABEL', 'Ideas & Innovation'],
    ]);
  });
});
