// Mounting the task components in jsdom with the message catalogue, a signed-in user, a store and a
// callable client the test answers.
import { mount, type ComponentMountingOptions } from '@vue/test-utils';
import type { Component } from 'vue';
import { createI18n } from 'vue-i18n';
import { createMemoryHistory, createRouter } from 'vue-router';
import en from '../../core/messages/en';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDailyAppState } from '../../core/store/initialize';
import type { DailyReply, Widget } from '../../core/store/types';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import type { CallableClient, CallableName } from '../../core/gateway/callables';

export const UID = 'u1';
export const ORG = 'org1';

export interface Recorded {
  name: CallableName;
  data: Record<string, unknown>;
}

let tagsAnswered = false;

/** The next clients record and answer the tag requests too. */
export function answerTagRequests(on: boolean) {
  tagsAnswered = on;
}

/** A client that answers each call with `answer` at once and records it. */
export function answeringClient(answer: (name: CallableName, data: Record<string, unknown>) => unknown) {
  const calls: Recorded[] = [];
  const client: CallableClient = {
    async call(name, data) {
      // Every tag field asks for the organization's tags; tests that do not look at them get none.
      if (data.type === 'GET_ALL_ORGANIZATION_TAGS' && !tagsAnswered) return { data: { uniqueTaskTags: [] } };
      calls.push({ name, data });
      return { data: await answer(name, data) };
    },
  };
  useCallableClientForTests(client);
  return calls;
}

export function signedInWith(actual: DailyReply) {
  useCurrentUser().value = { uid: UID, email: 'me@ostrelle.test', displayName: 'Me Myself' };
  useDailyAppState().value = {
    initialized: true,
    actual: { activeOrganization: { id: ORG }, ...actual },
    lastRefreshAt: 0,
  };
}

export function mountWithMessages<C extends Component>(component: C, options: ComponentMountingOptions<C> = {}) {
  const i18n = createI18n({ legacy: false, locale: 'en', messages: { en }, missingWarn: false, fallbackWarn: false });
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/', component: { render: () => null } }],
  });
  return mount(component, {
    ...options,
    global: { plugins: [i18n, router], ...(options.global ?? {}) },
  } as ComponentMountingOptions<C>);
}

export const taskHit = (document: Record<string, unknown>) => ({
  document: document as Widget,
  highlight: {},
  text_match: 0,
});

export const stamp = (seconds: number) => ({ _seconds: seconds, _nanoseconds: 0 });
