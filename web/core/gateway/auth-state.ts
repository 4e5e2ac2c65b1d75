// The signed-in user as a shared state, kept in step with the authentication client.
import { onAuthStateChanged, type Auth, type User } from 'firebase/auth';
import { useSharedState } from '../store/shared';

export interface SignedInUser {
  uid: string;
  email: string | null;
  displayName: string | null;
  photoURL?: string | null;
  metadata?: { creationTime?: string; lastSignInTime?: string };
}

/** True exactly while a user is signed in. */
export function useLoggedIn() {
  return useSharedState<boolean>('loggedIn', () => false);
}

export function useCurrentUser() {
  return useSharedState<SignedInUser | null>('currentUser', () => null);
}

/** Resolves once the client has restored (or ruled out) a stored sign-in. */
export function useAuthReady() {
  return useSharedState<boolean>('authReady', () => false);
}

export function followAuthState(auth: Auth): () => void {
  const user = useCurrentUser();
  const ready = useAuthReady();
  const loggedIn = useLoggedIn();
  return onAuthStateChanged(auth, (next) => {
    user.value = next ? signedInUser(next) : null;
    loggedIn.value = next !== null;
    ready.value = true;
  });
}

export function signedInUser(next: User): SignedInUser {
  const { creationTime, lastSignInTime } = next.metadata;
  return {
    uid: next.uid,
    email: next.email,
    displayName: next.displayName,
    photoURL: next.photoURL,
    metadata: { creationTime, lastSignInTime },
  };
}
