import { statement } from "./db";

// Every INIT_APP carries the inbox, so only its newest part travels.
const MAX_NOTIFICATIONS = 200;

// The user's newest notifications in this organization, newest first (the client does not sort them).
export function notificationsOf(organizationId: string, uid: string): Record<string, unknown>[] {
  const rows = statement(
    `SELECT id, record FROM notifications WHERE organization_id = ? AND uid = ?
     ORDER BY created_at DESC, rowid DESC LIMIT ?`,
  ).all(organizationId, uid, MAX_NOTIFICATIONS) as { id: string; record: string }[];
  return rows.map((r) => ({ ...(JSON.parse(r.record) as Record<string, unknown>), id: r.id }));
}

export function insertNotification(
  id: string,
  organizationId: string,
  uid: string,
  record: Record<string, unknown>,
  createdAt: number,
): void {
  statement("INSERT INTO notifications (id, organization_id, uid, record, created_at) VALUES (?, ?, ?, ?, ?)").run(
    id,
    organizationId,
    uid,
    JSON.stringify(record),
    createdAt,
  );
}
