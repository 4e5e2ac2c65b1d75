// Writes to channels. Reads that filter by visibility stay in labels.ts.
import { statement } from "./db";
import { Label, LabelRow, labelOfRow } from "./labels";

export function findLabel(id: string): Label | undefined {
  const row = statement(
    `SELECT id, organization_id, owner_id, visibility, members, record, created_seconds, created_nanos
     FROM labels WHERE id = ?`,
  ).get(id) as LabelRow | undefined;
  return row ? labelOfRow(row) : undefined;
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

// Every channel name of the organization, private ones included: names are unique across all of them.
export function labelNamesIn(organizationId: string): { id: string; name: unknown }[] {
  return statement(`SELECT id, json_extract(record, '$.name') AS name FROM labels WHERE organization_id = ?`).all(
    organizationId,
  ) as { id: string; name: unknown }[];
}
