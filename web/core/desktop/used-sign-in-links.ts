// A sign-in link is used once. The page may be handed the same link again: the shell keeps a
// link that arrived as an event as its current one until a page asks, and a page that loads
// again (a log-out reloads "/") asks. So the page remembers the tokens it has signed in with,
// across reloads and restarts, and never signs in twice with one.
//
// Only a fingerprint (SHA-256) of each token is stored, never the token, and only the newest few.

export const USED_SIGN_IN_LINKS_KEY = 'ostrelle:used-sign-in-links';
export const REMEMBERED_SIGN_IN_LINKS = 20;

async function fingerprint(token: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(token));
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

function remembered(storage: Storage): string[] {
  try {
    const list: unknown = JSON.parse(storage.getItem(USED_SIGN_IN_LINKS_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter((entry): entry is string => typeof entry === 'string') : [];
  } catch {
    // A damaged list is started afresh; the shell no longer offers the links it held.
    return [];
  }
}

/**
 * Claims a token for one sign-in: true the first time, false for a token claimed before. The
 * claim is made before the sign-in is tried, so a link handed over twice at once signs in once.
 */
export async function claimSignInToken(token: string, storage: Storage = window.localStorage): Promise<boolean> {
  const print = await fingerprint(token);
  const used = remembered(storage);
  if (used.includes(print)) return false;
  storage.setItem(USED_SIGN_IN_LINKS_KEY, JSON.stringify([...used, print].slice(-REMEMBERED_SIGN_IN_LINKS)));
  return true;
}
