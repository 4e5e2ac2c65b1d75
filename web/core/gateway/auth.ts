// Accounts and sign-in against the authentication service: e-mail and password, the desktop
// program's custom sign-in token, linking a provider credential, and signing out. Provider
// sign-in is in provider-sign-in.ts. The rest of the client signs in only through these.
import {
  createUserWithEmailAndPassword,
  linkWithCredential,
  signInWithCustomToken,
  signInWithEmailAndPassword,
  signOut as signOutOfService,
  updateProfile,
  type Auth,
  type AuthCredential,
  type User,
} from 'firebase/auth';

export type { Auth, AuthCredential, User };

export async function createAccount(auth: Auth, email: string, password: string): Promise<User> {
  return (await createUserWithEmailAndPassword(auth, email, password)).user;
}

export function setDisplayName(user: User, displayName: string): Promise<void> {
  return updateProfile(user, { displayName });
}

export async function signInWithEmail(auth: Auth, email: string, password: string): Promise<User> {
  return (await signInWithEmailAndPassword(auth, email, password)).user;
}

/** Signs in with a custom sign-in token the service minted (the desktop program's link). */
export async function signInWithToken(auth: Auth, token: string): Promise<User> {
  return (await signInWithCustomToken(auth, token)).user;
}

export async function linkCredential(user: User, credential: AuthCredential): Promise<void> {
  await linkWithCredential(user, credential);
}

export function signOut(auth: Auth): Promise<void> {
  return signOutOfService(auth);
}
