// One-use states of a connection being made: bound to the organization and the user who started
// it, with the page address to come back to, until they expire.
import { randomBytes } from "node:crypto";
import { statement } from "./db";

export type Provider = "slack" | "jira";

export interface IntegrationState {
  provider: Provider;
  organizationId: string;
  uid: string;
  returnOrigin: string;
}

export function createState(state: IntegrationState, lifetimeSeconds: number): string {
  const value = randomBytes(24).toString("base64url");
  const at = Date.now();
  statement("DELETE FROM integration_states WHERE expires_at < ?").run(at);
  statement(
    `INSERT INTO integration_states (state, provider, organization_id, uid, return_origin, expires_at)
     VALUES (?, ?, ?, ?, ?, ?)`,
  ).run(value, state.provider, state.organizationId, state.uid, state.returnOrigin, at + lifetimeSeconds * 1000);
  return value;
}

// The state's binding, once: a second use, an expired state or another provider's finds nothing.
export function takeState(value: string, provider: Provider): IntegrationState | null {
  const row = statement(
    "DELETE FROM integration_states WHERE state = ? AND provider = ? RETURNING organization_id, uid, return_origin, expires_at",
  ).get(value, provider) as
    { organization_id: string; uid: string; return_origin: string; expires_at: number } | undefined;
  if (!row || row.expires_at < Date.now()) return null;
  return { provider, organizationId: row.organization_id, uid: row.uid, returnOrigin: row.return_origin };
}
