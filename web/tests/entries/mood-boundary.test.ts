// The mood chooser's display rules and the error boundary's fallback.
import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, onErrorCaptured } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import MyDayPage from '../../entries/components/MyDayPage.vue';
import { useDailyAppState } from '../../core/store/initialize';
import CErrorBoundary from '../../entries/components/CErrorBoundary.vue';
import EntryMood from '../../entries/components/EntryMood.vue';
import { USER_SETTINGS_KEY, readUserSettings, userSettingsChanged } from '../../entries/composables/user-settings';
import { setCrashCapture } from '../../core/report-error';

const Broken = defineComponent({
  setup: () => () => {
    throw new Error('broken child');
  },
});

afterEach(() => {
  setCrashCapture(null);
  localStorage.clear();
  userSettingsChanged();
});

describe('error boundary', () => {
  it('reports once, calls onError, emits, shows the fallback and, with stopPropagation, stops there', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const captured: unknown[] = [];
    setCrashCapture((error) => captured.push(error));
    const onError = vi.fn();
    const outer = vi.fn(() => false);
    const Parent = defineComponent({
      setup() {
        onErrorCaptured(outer);
        return () =>
          h('div', [
            h(CErrorBoundary, { onError, stopPropagation: true }, { default: () => h(Broken) }),
            h(CErrorBoundary, null, { default: () => h(Broken), fallback: () => h('em', 'own fallback') }),
          ]);
      },
    });
    const wrapper = mount(Parent);
    await nextTick();
    expect(wrapper.find('[data-testid="error-boundary-fallback"]').text()).toBe('Sorry! Something went wrong.');
    expect(wrapper.find('em').text()).toBe('own fallback');
    expect(captured).toHaveLength(2);
    expect(onError).toHaveBeenCalledWith(
      expect.objectContaining({ message: 'broken child' }),
      expect.anything(),
      expect.any(String),
    );
    // Only the boundary without stopPropagation lets the error reach the parent.
    expect(outer).toHaveBeenCalledTimes(1);
  });
});

describe("My Day's content", () => {
  it('shows "Sorry! Something went wrong." in place of a day that fails to render, and keeps the page', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const captured: unknown[] = [];
    setCrashCapture((error) => captured.push(error));
    useDailyAppState().value = {
      initialized: true,
      lastRefreshAt: 1,
      actual: { activeOrganization: { id: 'org' }, labels: [] } as never,
    };
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/:organizationId/app/my-day/:id?', component: MyDayPage }],
    });
    await router.push('/org/app/my-day');
    const Passthrough = defineComponent({
      setup:
        (_, { slots }) =>
        () =>
          h('div', slots.default?.()),
    });
    const page = mount(MyDayPage, {
      global: {
        plugins: [router],
        stubs: {
          IonPage: Passthrough,
          IonContent: Passthrough,
          IonFab: Passthrough,
          IonFabButton: Passthrough,
          IonRefresher: true,
          IonRefresherContent: true,
          EntryCreateDay: Broken,
          NotificationsInbox: true,
        },
      },
    });
    await flushPromises();
    expect(page.get('[data-testid="error-boundary-fallback"]').text()).toBe('Sorry! Something went wrong.');
    expect(page.find('[data-testid="streak-button"]').exists()).toBe(true);
    expect(captured).toHaveLength(1);
    page.unmount();
  });
});

describe('mood chooser', () => {
  const mood = { label: 'Good', emoji: '😊', classList: 'bg-grass-800', classListButton: 'bg-grass/80' };

  it.each([
    ['nothing without the settings', {}, { hours: 3, mood }, false, ''],
    ['the hours and the mood', { hours: true, mood: true }, { hours: 3, mood }, false, '3h 😊Good'],
    ['0 for unset hours', { hours: true }, {}, false, '0h'],
    ['"Set mood" without a mood', { mood: true }, {}, false, 'Set mood'],
    ['"Missing" read-only without a mood', { mood: true }, {}, true, 'Missing'],
  ])('shows %s', (_name, settings, modelValue, readOnly, text) => {
    localStorage.setItem(USER_SETTINGS_KEY, JSON.stringify(settings));
    userSettingsChanged();
    const wrapper = mount(EntryMood, { props: { modelValue, readOnly } });
    expect(wrapper.text().replace(/\s+/g, ' ').trim()).toBe(text);
  });

  it('reads missing or damaged settings as their defaults', () => {
    expect(readUserSettings(null)).toEqual({ mood: false, hours: false, tasks: true });
    expect(readUserSettings('{oops')).toEqual({ mood: false, hours: false, tasks: true });
    expect(readUserSettings('{"mood":true}')).toEqual({ mood: true, hours: false, tasks: false });
  });
});
