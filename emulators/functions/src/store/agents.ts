// The AI agents ("characters") of an organization, made and changed by the assistant's agent tool.
import { statement } from "./db";

export interface StoredAgent {
  id: string;
  organizationId: string;
  ownerId: string;
  record: Record<string, unknown>;
}

interface AgentRow {
  id: string;
  organization_id: string;
  owner_id: string;
  record: string;
}

export function findAgent(id: string): StoredAgent | undefined {
  const row = statement("SELECT id, organization_id, owner_id, record FROM agents WHERE id = ?").get(id) as
    AgentRow | undefined;
  if (!row) return undefined;
  return {
    id: row.id,
    organizationId: row.organization_id,
    ownerId: row.owner_id,
    record: JSON.parse(row.record) as Record<string, unknown>,
  };
}

export function saveAgent(agent: StoredAgent, now: number): void {
  statement(
    `INSERT INTO agents (id, organization_id, owner_id, record, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)
     ON CONFLICT(id) DO UPDATE SET record = excluded.record, updated_at = excluded.updated_at`,
  ).run(agent.id, agent.organizationId, agent.ownerId, JSON.stringify(agent.record), now, now);
}
