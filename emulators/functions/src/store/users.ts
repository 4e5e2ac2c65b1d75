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

// Keeps the account's e-mail, name and picture as the verified login states them.
export function ensureUser(identity: Identity): void {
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

export function setActiveOrganization(uid: string, organizationId: string | null): void {
  statement("UPDATE users SET active_organization_id = ? WHERE uid = ?").run(organizationId, uid);
}
