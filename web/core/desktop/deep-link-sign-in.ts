// The desktop side of the browser hand-off: a link "ostrelle://apply-custom-token/<token>" signs in.
import type { Router } from 'vue-router';
import { invoke, listen } from './bridge';
import { claimSignInToken } from './used-sign-in-links';
import { signInWithToken } from '../gateway/auth';
import { initializeService } from '../gateway/service';
import { useGlobalLoading } from '../loading';
import { useDaily } from '../store/useDaily';
import { myDayPath } from '../routes/names';

export const DEEP_LINK_EVENT = 'deep-link://new-url';
const MARKER = 'apply-custom-token';

/** The token of a link, or undefined when the link is not a sign-in link. */
export function tokenOfLink(url: string): string | undefined {
  if (!url.includes(MARKER)) return undefined;
  const at = url.indexOf(`${MARKER}/`);
  return at < 0 ? '' : url.slice(at + MARKER.length + 1);
}

export interface DeepLinkSteps {
  /** False when this token signed in (or tried to) before; see used-sign-in-links. */
  claimToken(token: string): Promise<boolean>;
  signIn(token: string): Promise<void>;
  initialize(): Promise<void>;
  activeOrganizationId(): string | undefined;
  navigate(path: string): Promise<unknown>;
}

function realSteps(router: Router): DeepLinkSteps {
  const daily = useDaily();
  return {
    claimToken: (token) => claimSignInToken(token),
    signIn: async (token) => {
      await signInWithToken((await initializeService()).auth, token);
    },
    initialize: async () => {
      await daily.initialize();
    },
    activeOrganizationId: () => daily.activeOrganizationId.value,
    navigate: (path) => router.push(path),
  };
}

export async function handleDeepLinks(urls: unknown, steps: DeepLinkSteps): Promise<void> {
  console.log('deep link:', urls);
  const url = Array.isArray(urls) ? urls[0] : undefined;
  const token = typeof url === 'string' ? tokenOfLink(url) : undefined;
  console.log('url:', url, typeof url, token !== undefined);
  if (token === undefined) return;
  if (!(await steps.claimToken(token))) {
    console.log('Sign-in link used already; ignored');
    return;
  }
  const loading = useGlobalLoading();
  loading.showLoading();
  try {
    await steps.signIn(token);
    await steps.initialize();
    await steps.navigate(myDayPath(steps.activeOrganizationId() ?? ''));
  } catch (error) {
    console.error('Error during custom token authentication:', error);
  } finally {
    loading.hideLoading();
  }
}

let subscribed: Promise<unknown> | null = null;

/**
 * Subscribes once per page; the subscription outlives the index page. A link that started the
 * program arrived before any page could listen, so the shell holds it as current instead of sending
 * the event: it is taken once, after subscribing, and handled the same way. Taking it makes the
 * shell forget it, so a later page load is not handed it again.
 */
export function subscribeToDeepLinks(router: Router, steps: DeepLinkSteps = realSteps(router)): Promise<unknown> {
  if (!subscribed) {
    subscribed = listen<unknown>(DEEP_LINK_EVENT, (event) => void handleDeepLinks(event.payload, steps))
      .then(async (unlisten) => {
        const launch = await invoke<unknown>('plugin:deep-link|get_current').catch((error) => {
          console.error(error);
          return null;
        });
        if (launch) await handleDeepLinks(launch, steps);
        return unlisten;
      })
      .catch((error) => {
        subscribed = null;
        console.error(error);
      });
  }
  return subscribed;
}

/** The page's subscription, settled once the link the shell held has been handled; null before. */
export function deepLinkSubscription(): Promise<unknown> | null {
  return subscribed;
}

export function resetDeepLinkSubscription(): void {
  subscribed = null;
}
