// Writes to channels. Reads that filter by visibility stay in labels.ts.
import { statement } from "./db";
import { Label } from "./labels";

interface LabelRow {
  id: string;
  organization_id: string;
  owner_id: string;
  visibility: string;
  members: string;
  record: string;
  created_seconds: number;
  created_nanos: number;
}

export function findLabel(id: string): Label | undefined {
  const row = statement(
    `SELECT id, organization_id, owner_id, visibility, members, record, created_seconds, created_nanos
     FROM labels WHERE id = ?`,
  ).get(id) as LabelRow | undefined;
  if (!row) return undefined;
  return {
    ...(JSON.parse(row.record) as Record<string, unknown>),
    id: row.id,
    organizationId: row.organization_id,
    ownerId: row.owner_id,
    visibility: row.visibility,
    members: JSON.parse(row.members) as string[],
    createdAt: { _seconds: row.created_seconds, _nanoseconds: row.created_nanos },
  };
}

export function updateLabel(id: string, visibility: string, members: string[], record: Record<string, unknown>): void {
  statement(`UPDATE labels SET visibility = ?, members = ?, record = ? WHERE id = ?`).run(
    visibility,
    JSON.stringify(members),
    JSON.stringify(record),
    id,
  );
}

export function deleteLabel(id: string): void {
  statement(`DELETE FROM labels WHERE id = ?`).run(id);
}
