import { statement } from "./db";

export type Role = "owner" | "member";

export interface MemberRow {
  uid: string;
  role: Role;
  email: string | null;
  display_name: string | null;
  photo_url: string | null;
  profile: string | null;
}

export function roleOf(organizationId: string, uid: string): Role | null {
  const row = statement("SELECT role FROM members WHERE organization_id = ? AND uid = ?").get(organizationId, uid) as
    { role: Role } | undefined;
  return row?.role ?? null;
}

export function memberUids(organizationId: string): string[] {
  const rows = statement("SELECT uid FROM members WHERE organization_id = ? ORDER BY joined_at, uid").all(
    organizationId,
  ) as { uid: string }[];
  return rows.map((row) => row.uid);
}

// Joining never lowers a role: an owner who accepts an invitation stays owner.
export function addMember(organizationId: string, uid: string, role: Role): void {
  statement(
    `INSERT INTO members (organization_id, uid, role, joined_at) VALUES (?, ?, ?, ?)
     ON CONFLICT(organization_id, uid) DO UPDATE SET role = CASE WHEN members.role = 'owner' THEN 'owner' ELSE excluded.role END`,
  ).run(organizationId, uid, role, Date.now());
}

export function membersWithProfiles(organizationId: string): MemberRow[] {
  return statement(
    `SELECT m.uid, m.role, u.email, u.display_name, u.photo_url, p.attributes AS profile
     FROM members m
     LEFT JOIN users u ON u.uid = m.uid
     LEFT JOIN profiles p ON p.organization_id = m.organization_id AND p.uid = m.uid
     WHERE m.organization_id = ? ORDER BY m.joined_at, m.uid`,
  ).all(organizationId) as MemberRow[];
}
