// Entries, notes and tasks ("widgets"). `record` holds every field the client sent and reads; the
// columns repeat the ones that queries filter or sort on and always win over the record.
import { statement } from "./db";
import { channelAdmits, entryChannelAdmitsSql } from "./channel-access";
import { Timestamp } from "../time";
import { queueIndexChanges, queueIndexChangesOfLabel } from "./search-outbox";

export type Widget = Record<string, unknown> & { id: string };

export interface StoredWidget {
  id: string;
  organizationId: string;
  ownerId: string;
  dailyType: string;
  permissions: string;
  labelId: string | null;
  createdAt: Timestamp;
  updatedAt: Timestamp;
  record: Record<string, unknown>;
}

interface WidgetRow {
  id: string;
  organization_id: string;
  owner_id: string;
  daily_type: string;
  permissions: string;
  label_id: string | null;
  record: string;
  created_seconds: number;
  created_nanos: number;
  updated_seconds: number;
  updated_nanos: number;
}

function fromRow(row: WidgetRow): StoredWidget {
  return {
    id: row.id,
    organizationId: row.organization_id,
    ownerId: row.owner_id,
    dailyType: row.daily_type,
    permissions: row.permissions,
    labelId: row.label_id,
    createdAt: { _seconds: row.created_seconds, _nanoseconds: row.created_nanos },
    updatedAt: { _seconds: row.updated_seconds, _nanoseconds: row.updated_nanos },
    record: JSON.parse(row.record) as Record<string, unknown>,
  };
}

// The record as the client reads it.
export function toWidget(stored: StoredWidget): Widget {
  return {
    ...stored.record,
    id: stored.id,
    organizationId: stored.organizationId,
    ownerId: stored.ownerId,
    permissions: stored.permissions,
    createdAt: stored.createdAt,
    updatedAt: stored.updatedAt,
  };
}

// A private entry is its author's alone; an entry of a private channel is its channel's members'.
export function isVisibleTo(stored: StoredWidget, uid: string): boolean {
  return (stored.permissions !== "private" || stored.ownerId === uid) && channelAdmits(stored.labelId, uid);
}

export function saveWidget(w: StoredWidget): void {
  statement(
    `INSERT INTO widgets (id, organization_id, owner_id, daily_type, permissions, label_id, record,
                          created_seconds, created_nanos, updated_seconds, updated_nanos)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT(id) DO UPDATE SET daily_type = excluded.daily_type, permissions = excluded.permissions,
       label_id = excluded.label_id, record = excluded.record,
       updated_seconds = excluded.updated_seconds, updated_nanos = excluded.updated_nanos`,
  ).run(
    w.id,
    w.organizationId,
    w.ownerId,
    w.dailyType,
    w.permissions,
    w.labelId,
    JSON.stringify(w.record),
    w.createdAt._seconds,
    w.createdAt._nanoseconds,
    w.updatedAt._seconds,
    w.updatedAt._nanoseconds,
  );
  queueIndexChanges([w.id]);
}

export function findWidget(id: string): StoredWidget | undefined {
  const row = statement("SELECT * FROM widgets WHERE id = ?").get(id) as WidgetRow | undefined;
  return row ? fromRow(row) : undefined;
}

export function deleteWidget(id: string): void {
  statement("DELETE FROM widgets WHERE id = ?").run(id);
  queueIndexChanges([id]);
}

// Every record of the organization, private ones included: for changes the service makes itself.
export function organizationWidgets(organizationId: string): StoredWidget[] {
  const rows = statement("SELECT * FROM widgets WHERE organization_id = ? ORDER BY id").all(
    organizationId,
  ) as WidgetRow[];
  return rows.map(fromRow);
}

// Everything of the organization the user may see, newest first.
export function visibleWidgets(organizationId: string, uid: string): StoredWidget[] {
  const rows = statement(
    `SELECT * FROM widgets WHERE organization_id = @organizationId AND (permissions <> 'private' OR owner_id = @uid)
       AND ${entryChannelAdmitsSql("widgets")}
     ORDER BY created_seconds DESC, created_nanos DESC, id`,
  ).all({ organizationId, uid }) as WidgetRow[];
  return rows.map(fromRow);
}

// (owner, creation second) of daily updates since a moment, for streaks and participation.
export function dailyUpdateTimes(organizationId: string, sinceSeconds: number): { ownerId: string; seconds: number }[] {
  const rows = statement(
    `SELECT owner_id, created_seconds FROM widgets
     WHERE organization_id = ? AND daily_type = 'today' AND created_seconds >= ?`,
  ).all(organizationId, sinceSeconds) as { owner_id: string; created_seconds: number }[];
  return rows.map((r) => ({ ownerId: r.owner_id, seconds: r.created_seconds }));
}

// The user's own records of one channel in one organization, newest first; none while the channel
// shuts the user out.
export function ownWidgetsOfLabel(organizationId: string, uid: string, labelId: string): StoredWidget[] {
  const rows = statement(
    `SELECT * FROM widgets WHERE organization_id = @organizationId AND owner_id = @uid AND label_id = @labelId
       AND ${entryChannelAdmitsSql("widgets")}
     ORDER BY created_seconds DESC, created_nanos DESC, id`,
  ).all({ organizationId, uid, labelId }) as WidgetRow[];
  return rows.map(fromRow);
}

// Each record of the channel becomes its author's alone, without touching its edit time.
export function makeLabelWidgetsPrivate(labelId: string): void {
  statement("UPDATE widgets SET permissions = 'private' WHERE label_id = ?").run(labelId);
  queueIndexChangesOfLabel(labelId);
}

/** What an export shows of an entry: its title and text when they are texts, else null. */
export interface EntrySummary {
  ownerId: string;
  dailyType: string;
  labelId: string | null;
  createdSeconds: number;
  title: string | null;
  contentAsString: string | null;
}

// A record field when it holds a text: read by SQLite, so that the rest of each record is never
// copied out or parsed.
const recordText = (field: string) =>
  `CASE WHEN json_type(record, '$.${field}') = 'text' THEN json_extract(record, '$.${field}') END`;

// The entries and notes (no tasks) the user may see created since a moment, newest first, at most
// `limit` of them.
export function recentVisibleEntries(
  organizationId: string,
  uid: string,
  sinceSeconds: number,
  limit: number,
): EntrySummary[] {
  return statement(
    `SELECT owner_id AS ownerId, daily_type AS dailyType, label_id AS labelId, created_seconds AS createdSeconds,
       ${recordText("title")} AS title, ${recordText("contentAsString")} AS contentAsString
     FROM widgets WHERE organization_id = @organizationId AND (permissions <> 'private' OR owner_id = @uid)
       AND ${entryChannelAdmitsSql("widgets")} AND daily_type <> 'task' AND created_seconds >= @sinceSeconds
     ORDER BY created_seconds DESC, created_nanos DESC, id LIMIT @limit`,
  ).all({ organizationId, uid, sinceSeconds, limit }) as EntrySummary[];
}
