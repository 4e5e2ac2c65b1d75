import { statement } from "./db";

export interface StoredGoal {
  id: string;
  organizationId: string;
  ownerId: string;
  record: Record<string, unknown>;
}

interface GoalRow {
  id: string;
  organization_id: string;
  owner_id: string;
  record: string;
}

// The columns win over the same fields in the record.
export function goalOf(stored: StoredGoal): Record<string, unknown> {
  return { ...stored.record, id: stored.id, ownerId: stored.ownerId, organizationId: stored.organizationId };
}

// The user's goals in this organization, newest first.
export function goalsOf(organizationId: string, uid: string): Record<string, unknown>[] {
  const rows = statement(
    "SELECT id, organization_id, owner_id, record FROM goals WHERE organization_id = ? AND owner_id = ? ORDER BY created_at DESC, rowid DESC",
  ).all(organizationId, uid) as GoalRow[];
  return rows.map((row) => goalOf(fromRow(row)));
}

function fromRow(row: GoalRow): StoredGoal {
  return {
    id: row.id,
    organizationId: row.organization_id,
    ownerId: row.owner_id,
    record: JSON.parse(row.record) as Record<string, unknown>,
  };
}

export function findGoal(id: string): StoredGoal | undefined {
  const row = statement("SELECT id, organization_id, owner_id, record FROM goals WHERE id = ?").get(id) as
    GoalRow | undefined;
  return row ? fromRow(row) : undefined;
}

export function insertGoal(goal: StoredGoal, now: number): void {
  statement(
    "INSERT INTO goals (id, organization_id, owner_id, record, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
  ).run(goal.id, goal.organizationId, goal.ownerId, JSON.stringify(goal.record), now, now);
}

export function updateGoalRecord(id: string, record: Record<string, unknown>, now: number): void {
  statement("UPDATE goals SET record = ?, updated_at = ? WHERE id = ?").run(JSON.stringify(record), now, id);
}
