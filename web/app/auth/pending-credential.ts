// A provider credential waiting to be linked to an account after the next sign-in.
import { linkCredential, type AuthCredential, type User } from '../../core/gateway/auth';

export interface PendingCredential {
  credential: AuthCredential;
  /** The e-mail of the account the provider reported; the credential belongs to that account only. */
  email: string | null;
}

const sameEmail = (a: string | null | undefined, b: string | null | undefined) =>
  !!a && !!b && a.trim().toLowerCase() === b.trim().toLowerCase();

/**
 * Links the pending credential when the signed-in account has the provider's e-mail. A credential
 * left pending for another address is dropped rather than attached to whoever signs in next.
 * Returns whether a link was made.
 */
export async function linkPendingCredential(
  user: User | null,
  pending: PendingCredential | null,
  link: (user: User, credential: AuthCredential) => Promise<unknown> = linkCredential,
): Promise<boolean> {
  if (!user || !pending || !sameEmail(user.email, pending.email)) return false;
  await link(user, pending.credential);
  return true;
}
