// Provider sign-in (Google, Apple, Microsoft) against the authentication service, in a pop-up or
// as a full-page redirect, and the outcome of a redirect once the page has come back.
import {
  getAdditionalUserInfo,
  getRedirectResult,
  GoogleAuthProvider,
  OAuthProvider,
  signInWithCredential,
  signInWithPopup,
  signInWithRedirect,
  type Auth,
  type AuthProvider,
  type User,
  type UserCredential,
} from 'firebase/auth';

export type Provider = 'google' | 'apple' | 'microsoft';

/** A finished provider sign-in: the user and whether the provider reported a new account. */
export interface ProviderSignIn {
  user: User;
  providerSaysNew: boolean;
}

export function providerFor(provider: Provider): AuthProvider {
  if (provider === 'google') {
    const google = new GoogleAuthProvider();
    google.setCustomParameters({ prompt: 'select_account' });
    return google;
  }
  return new OAuthProvider(provider === 'apple' ? 'apple.com' : 'microsoft.com');
}

/**
 * Local builds: the emulator's provider page hands its result back only through a hosted helper
 * library that cannot load offline, so the local flow asks for the account's e-mail and signs in
 * with the unsigned provider token the emulator accepts.
 */
export function localProviderCredential(provider: Provider, email: string) {
  const claims = JSON.stringify({ sub: `local-${provider}-${email}`, email, email_verified: true });
  return provider === 'google'
    ? GoogleAuthProvider.credential(claims)
    : new OAuthProvider(provider === 'apple' ? 'apple.com' : 'microsoft.com').credential({ idToken: claims });
}

function finished(result: UserCredential): ProviderSignIn {
  return { user: result.user, providerSaysNew: getAdditionalUserInfo(result)?.isNewUser === true };
}

export async function signInWithProviderPopup(auth: Auth, provider: Provider): Promise<ProviderSignIn> {
  return finished(await signInWithPopup(auth, providerFor(provider)));
}

export async function signInWithLocalProvider(auth: Auth, provider: Provider, email: string): Promise<ProviderSignIn> {
  return finished(await signInWithCredential(auth, localProviderCredential(provider, email)));
}

/** The provider credential an "account exists with a different credential" failure carries. */
export function providerCredentialFromError(error: unknown) {
  return GoogleAuthProvider.credentialFromError(error as never) ?? OAuthProvider.credentialFromError(error as never);
}

// Local builds stand in for the provider's round trip: they sign in with the local provider
// account, note the outcome here and load the page again, so the page comes back signed in with a
// redirect outcome waiting, as it does after the provider's own redirect.
const LOCAL_REDIRECT_KEY = 'ostrelle:local-provider-redirect';

/** Leaves the page for the provider; the sign-in finishes when the page is loaded again. */
export async function startProviderRedirect(auth: Auth, provider: Provider, local?: { email: string }): Promise<void> {
  if (!local) {
    await signInWithRedirect(auth, providerFor(provider));
    return;
  }
  const signedIn = await signInWithLocalProvider(auth, provider, local.email);
  sessionStorage.setItem(LOCAL_REDIRECT_KEY, JSON.stringify({ uid: signedIn.user.uid, new: signedIn.providerSaysNew }));
  window.location.assign(window.location.href);
}

async function localRedirectResult(auth: Auth): Promise<ProviderSignIn | null> {
  const noted = sessionStorage.getItem(LOCAL_REDIRECT_KEY);
  if (noted === null) return null;
  sessionStorage.removeItem(LOCAL_REDIRECT_KEY);
  await auth.authStateReady();
  const { uid, new: providerSaysNew } = JSON.parse(noted) as { uid?: string; new?: boolean };
  const user = auth.currentUser;
  return user && user.uid === uid ? { user, providerSaysNew: providerSaysNew === true } : null;
}

/** A redirect sign-in that came back: finished, failed, or none; `taken` once the sign-in page has it. */
export type RedirectOutcome =
  | { kind: 'none' }
  | { kind: 'signed-in'; signIn: ProviderSignIn; taken: boolean }
  | { kind: 'failed'; error: unknown; taken: boolean };

let settling: Promise<RedirectOutcome> | null = null;

/**
 * Settles the redirect result once per page load. The route guards wait for it before deciding,
 * because the returning user is signed in already and would otherwise be sent on before the
 * sign-in page could finish the sign-in. Never rejects: a failure is an outcome.
 */
export function settleProviderRedirect(auth: Auth, local: boolean): Promise<RedirectOutcome> {
  settling ??= (local ? localRedirectResult(auth) : getRedirectResult(auth).then((r) => (r ? finished(r) : null))).then(
    (signIn): RedirectOutcome => (signIn ? { kind: 'signed-in', signIn, taken: false } : { kind: 'none' }),
    (error: unknown): RedirectOutcome => ({ kind: 'failed', error, taken: false }),
  );
  return settling;
}

/** Whether a settled redirect outcome still waits for the sign-in page. */
export async function redirectOutcomeWaiting(auth: Auth, local: boolean): Promise<boolean> {
  const outcome = await settleProviderRedirect(auth, local);
  return outcome.kind !== 'none' && !outcome.taken;
}

/** Hands the redirect outcome to the sign-in page, once; later calls get "none". */
export async function takeProviderRedirect(auth: Auth, local: boolean): Promise<RedirectOutcome> {
  const outcome = await settleProviderRedirect(auth, local);
  if (outcome.kind === 'none' || outcome.taken) return { kind: 'none' };
  outcome.taken = true;
  return outcome;
}

/** Tests start from a fresh page. */
export function resetProviderRedirect(): void {
  settling = null;
}
