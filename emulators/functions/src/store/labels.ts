// Channels ("labels"). `record` holds the channel as the client reads it; the columns repeat what
// visibility checks need.
import { statement } from "./db";
import { channelAdmitsSql } from "./channel-access";
import { Timestamp } from "../time";

export type Label = Record<string, unknown> & { id: string };

export interface NewLabel {
  id: string;
  organizationId: string;
  ownerId: string;
  visibility: string;
  members: string[];
  record: Record<string, unknown>;
  createdAt: Timestamp;
}

export function insertLabel(label: NewLabel): void {
  statement(
    `INSERT INTO labels (id, organization_id, owner_id, visibility, members, record, created_seconds, created_nanos)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    label.id,
    label.organizationId,
    label.ownerId,
    label.visibility,
    JSON.stringify(label.members),
    JSON.stringify(label.record),
    label.createdAt._seconds,
    label.createdAt._nanoseconds,
  );
}

// Channels the user may see: the organization's own ones, and private ones they own or belong to.
export function visibleLabels(organizationId: string, uid: string): Label[] {
  const rows = statement(
    `SELECT id, organization_id, owner_id, visibility, members, record, created_seconds, created_nanos FROM labels
     WHERE organization_id = @organizationId AND ${channelAdmitsSql("labels")}
     ORDER BY created_seconds, created_nanos, id`,
  ).all({ organizationId, uid }) as LabelRow[];
  return rows.map(labelOfRow);
}

export interface LabelRow {
  id: string;
  organization_id: string;
  owner_id: string;
  visibility: string;
  members: string;
  record: string;
  created_seconds: number;
  created_nanos: number;
}

export function labelOfRow(r: LabelRow): Label {
  return {
    ...(JSON.parse(r.record) as Record<string, unknown>),
    id: r.id,
    organizationId: r.organization_id,
    ownerId: r.owner_id,
    visibility: r.visibility,
    members: JSON.parse(r.members) as string[],
    createdAt: { _seconds: r.created_seconds, _nanoseconds: r.created_nanos },
  };
}
