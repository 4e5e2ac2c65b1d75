// The signed-in user as a shared state, kept in step with the authentication client.
import { onAuthStateChanged, type Auth } from 'firebase/auth';
import { useSharedState } from '../state/shared';

export interface SignedInUser {
  uid: string;
  email: string | null;
  displayName: string | null;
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
  return onAuthStateChanged(auth, (next) => {
    user.value = next ? { uid: next.uid, email: next.email, displayName: next.displayName } : null;
    ready.value = true;
  });
}
