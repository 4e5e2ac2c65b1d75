import { statement } from "./db";

export interface UserRow {
  uid: string;
  email: string | null;
  display_name: string | null;
  photo_url: string | null;
  registered_at: number | null;
  active_organization_id: string | null;
}

export interface Identity {
  uid: string;
  email?: string;
  name?: string;
  picture?: string;
}

// Keeps the account's e-mail, name and picture as the verified login states them. Written only when
// something changed: every call passes here, and a read must not need a write (a full disk).
export function ensureUser(identity: Identity): void {
  const stored = findUser(identity.uid);
  if (
    stored &&
    (identity.email ?? stored.email) === stored.email &&
    (identity.name ?? stored.display_name) === stored.display_name &&
    (identity.picture ?? stored.photo_url) === stored.photo_url
  ) {
    return;
  }
  statement(
    `INSERT INTO users (uid, email, display_name, photo_url, created_at) VALUES (?, ?, ?, ?, ?)
     ON CONFLICT(uid) DO UPDATE SET
       email = COALESCE(excluded.email, users.email),
       display_name = COALESCE(excluded.display_name, users.display_name),
       photo_url = COALESCE(excluded.photo_url, users.photo_url)`,
  ).run(identity.uid, identity.email ?? null, identity.name ?? null, identity.picture ?? null, Date.now());
}

export function findUser(uid: string): UserRow | undefined {
  return statement("SELECT * FROM users WHERE uid = ?").get(uid) as UserRow | undefined;
}

// Returns true only the first time, so a repeated registration notice changes nothing.
export function markRegistered(uid: string): boolean {
  return (
    statement("UPDATE users SET registered_at = ? WHERE uid = ? AND registered_at IS NULL").run(Date.now(), uid)
      .changes === 1
  );
}

// Changes no row when the choice stays, so reading the app's data needs no room on the disk.
export function setActiveOrganization(uid: string, organizationId: string | null): void {
  statement("UPDATE users SET active_organization_id = ? WHERE uid = ? AND active_organization_id IS NOT ?").run(
    organizationId,
    uid,
    organizationId,
  );
}
