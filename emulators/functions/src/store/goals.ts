import { statement } from "./db";

// The user's goals in this organization, newest first.
export function goalsOf(organizationId: string, uid: string): Record<string, unknown>[] {
  const rows = statement(
    "SELECT id, record FROM goals WHERE organization_id = ? AND owner_id = ? ORDER BY created_at DESC, id",
  ).all(organizationId, uid) as { id: string; record: string }[];
  return rows.map((r) => ({ ...(JSON.parse(r.record) as Record<string, unknown>), id: r.id }));
}
