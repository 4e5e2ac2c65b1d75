import { statement } from "./db";

export type ProfileAttributes = Record<string, unknown>;

export function findProfile(organizationId: string, uid: string): ProfileAttributes {
  const row = statement("SELECT attributes FROM profiles WHERE organization_id = ? AND uid = ?").get(
    organizationId,
    uid,
  ) as { attributes: string } | undefined;
  return row ? (JSON.parse(row.attributes) as ProfileAttributes) : {};
}

export function saveProfile(organizationId: string, uid: string, attributes: ProfileAttributes): void {
  statement(
    `INSERT INTO profiles (organization_id, uid, attributes, updated_at) VALUES (?, ?, ?, ?)
     ON CONFLICT(organization_id, uid) DO UPDATE SET attributes = excluded.attributes, updated_at = excluded.updated_at`,
  ).run(organizationId, uid, JSON.stringify(attributes), Date.now());
}
