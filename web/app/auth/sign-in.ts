// The sign-in page's flows: e-mail sign-up and log-in, provider sign-in, and the steps that follow
// every successful sign-in (announce a new user, link a pending credential, open the right page).
import { loadingController } from '@ionic/vue';
import { ref } from 'vue';
import type { Router } from 'vue-router';
import { useRuntimeConfig } from '../../core/config/runtime';
import { invoke } from '../../core/desktop/bridge';
import { isDesktopShell } from '../../core/desktop/detect';
import { createAccount, setDisplayName, signInWithEmail, type Auth, type User } from '../../core/gateway/auth';
import { signedInUser, useCurrentUser } from '../../core/gateway/auth-state';
import { APP_NAME, callableClient, sendAction } from '../../core/gateway/callables';
import {
  providerCredentialFromError,
  signInWithLocalProvider,
  signInWithProviderPopup,
  startProviderRedirect,
  takeProviderRedirect,
  type Provider,
  type ProviderSignIn,
} from '../../core/gateway/provider-sign-in';
import { initializeService } from '../../core/gateway/service';
import { reportError } from '../../core/report-error';
import { useDaily } from '../../core/store/useDaily';
import { myDayPath } from '../../core/routes/names';
import { DIFFERENT_METHOD_TEXT, GENERIC_SIGN_IN_ERROR, signInErrorText } from './error-texts';
import { linkPendingCredential, type PendingCredential } from './pending-credential';
import { IS_NATIVE_MOBILE, useDeepLinkRoute, useInvitationRoute } from './plugin';
import { notifyTeamsFailure, notifyTeamsSuccess } from './teams';

export type SignInMode = 'login' | 'signUp';
export type { Provider };

export interface SignInOptions {
  mode: SignInMode;
  useRedirect: boolean;
  isInTeams: boolean;
}

/** The address the desktop program opens in the system browser for a provider sign-in. */
export function desktopHandOffAddress(appUrl: string): string {
  return `${appUrl.replace(/\/+$/, '')}/?desktopApp=true`;
}

/** New: just created here, reported new by the provider, or never signed in before this time. */
export function isNewUser(user: User, providerSaysNew = false): boolean {
  if (providerSaysNew) return true;
  const { creationTime, lastSignInTime } = user.metadata;
  return !!creationTime && creationTime === lastSignInTime;
}

// One registration notice per account and page, however many flows decide the user is new.
const announced = new Set<string>();

async function announceNewUser(user: User): Promise<void> {
  if (announced.has(user.uid)) return;
  announced.add(user.uid);
  try {
    const { functions } = await initializeService();
    await sendAction(callableClient(functions), 'dailyUser', 'NOTIFY_USER_REGISTRATION', {
      appName: APP_NAME.OSTRELLE,
    });
  } catch (error) {
    reportError(error);
  }
}

function providerCredentialFrom(error: unknown): PendingCredential | null {
  const failure = error as { customData?: { email?: string } };
  const credential = providerCredentialFromError(error);
  return credential ? { credential, email: failure.customData?.email ?? null } : null;
}

export function useSignIn(router: Router, options: () => SignInOptions) {
  const authClient = async (): Promise<Auth> => (await initializeService()).auth;
  const busy = ref(false);
  const errorText = ref('');
  const pendingCredential = ref<PendingCredential | null>(null);
  let overlay: HTMLIonLoadingElement | null = null;

  async function prepareOverlay(): Promise<void> {
    overlay = await loadingController.create({ message: 'Getting ready...', spinner: 'crescent' });
  }

  async function showOverlay(): Promise<void> {
    if (!overlay) await prepareOverlay();
    await overlay?.present();
  }

  async function removeOverlay(): Promise<void> {
    const shown = overlay;
    overlay = null;
    await shown?.dismiss();
    await prepareOverlay();
  }

  async function linkStep(): Promise<void> {
    const pending = pendingCredential.value;
    if (!pending) return;
    pendingCredential.value = null;
    try {
      await linkPendingCredential((await authClient()).currentUser, pending);
    } catch (error) {
      reportError(error);
      errorText.value = GENERIC_SIGN_IN_ERROR;
    }
  }

  async function finishStep(): Promise<void> {
    await initializeService();
    if (options().isInTeams) await notifyTeamsSuccess();
    await removeOverlay();
    const invitation = useInvitationRoute().value;
    if (invitation) {
      await router.push(invitation);
      return;
    }
    const daily = useDaily();
    await daily.initialize();
    const deepLink = useDeepLinkRoute().value;
    if (IS_NATIVE_MOBILE && deepLink) {
      await router.push(deepLink);
      return;
    }
    const active = daily.activeOrganizationId.value;
    await router.push(active ? myDayPath(active) : '/organizations');
  }

  async function afterProviderSignIn(result: ProviderSignIn): Promise<void> {
    if (isNewUser(result.user, result.providerSaysNew)) await announceNewUser(result.user);
    await linkStep();
    await finishStep();
  }

  function fail(error: unknown): void {
    busy.value = false;
    errorText.value = signInErrorText(error);
    if (options().isInTeams) notifyTeamsFailure(error);
  }

  async function submitEmail(fields: { name: string; email: string; password: string }): Promise<void> {
    busy.value = true;
    errorText.value = '';
    try {
      const auth = await authClient();
      await showOverlay();
      if (options().mode === 'signUp') {
        const created = await createAccount(auth, fields.email, fields.password);
        // The name is set first, so that the service's registration handling sees it.
        await setDisplayName(created, fields.name);
        useCurrentUser().value = signedInUser(created);
        await announceNewUser(created);
      }
      await signInWithEmail(auth, fields.email, fields.password);
      await linkStep();
      await finishStep();
    } catch (error) {
      await removeOverlay().catch(reportError);
      fail(error);
    } finally {
      busy.value = false;
    }
  }

  async function signInWithProvider(provider: Provider): Promise<void> {
    busy.value = true;
    errorText.value = '';
    try {
      if (isDesktopShell()) {
        // A browser that does not open is not reported: the form simply stays usable.
        await invoke('plugin:opener|open_url', { url: desktopHandOffAddress(useRuntimeConfig().appUrl) }).catch(
          () => undefined,
        );
        return;
      }
      const auth = await authClient();
      let local: { email: string } | undefined;
      if (useRuntimeConfig().useEmulator) {
        const email = window.prompt(`E-mail of the local ${provider} account`)?.trim();
        if (!email) return;
        local = { email };
      }
      if (options().useRedirect) {
        await startProviderRedirect(auth, provider, local);
        return;
      }
      await afterProviderSignIn(
        local
          ? await signInWithLocalProvider(auth, provider, local.email)
          : await signInWithProviderPopup(auth, provider),
      );
    } catch (error) {
      providerFailure(error);
    } finally {
      busy.value = false;
    }
  }

  function providerFailure(error: unknown): void {
    if ((error as { code?: string }).code === 'auth/account-exists-with-different-credential') {
      pendingCredential.value = providerCredentialFrom(error);
      errorText.value = DIFFERENT_METHOD_TEXT;
      return;
    }
    reportError(error);
    fail(error);
  }

  /**
   * Finishes a provider sign-in that left the page as a full-page redirect. The route guards kept
   * the returning user on this page until it is done (see settleProviderRedirect).
   */
  async function completeRedirect(): Promise<void> {
    const outcome = await takeProviderRedirect(await authClient(), useRuntimeConfig().useEmulator);
    if (outcome.kind === 'none') return;
    busy.value = true;
    try {
      if (outcome.kind === 'failed') throw outcome.error;
      await afterProviderSignIn(outcome.signIn);
    } catch (error) {
      await removeOverlay().catch(reportError);
      providerFailure(error);
    } finally {
      busy.value = false;
    }
  }

  return { busy, errorText, pendingCredential, prepareOverlay, submitEmail, signInWithProvider, completeRedirect };
}
