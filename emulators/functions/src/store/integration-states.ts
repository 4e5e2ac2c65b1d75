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

// A state not yet spent, unexpired, with the code that came back with it (null before it came).
export function peekState(value: string, provider: Provider): (IntegrationState & { codeHash: string | null }) | null {
  const row = statement(
    `SELECT organization_id, uid, return_origin, code_hash FROM integration_states
     WHERE state = ? AND provider = ? AND expires_at >= ?`,
  ).get(value, provider, Date.now()) as
    { organization_id: string; uid: string; return_origin: string; code_hash: string | null } | undefined;
  if (!row) return null;
  return {
    provider,
    organizationId: row.organization_id,
    uid: row.uid,
    returnOrigin: row.return_origin,
    codeHash: row.code_hash,
  };
}

// Binds the code that came back with a state to it, once: a state that already has a code, or a
// code already bound to another state, binds nothing.
export function bindCode(value: string, provider: Provider, codeHash: string): boolean {
  const taken = statement("SELECT 1 FROM integration_states WHERE code_hash = ?").get(codeHash) !== undefined;
  if (taken) return false;
  return (
    statement(
      `UPDATE integration_states SET code_hash = ?
       WHERE state = ? AND provider = ? AND code_hash IS NULL AND expires_at >= ?`,
    ).run(codeHash, value, provider, Date.now()).changes === 1
  );
}

// Spends a state together with the code bound to it; false when another call spent it first.
export function takeBoundState(value: string, provider: Provider, codeHash: string): boolean {
  return (
    statement("DELETE FROM integration_states WHERE state = ? AND provider = ? AND code_hash = ?").run(
      value,
      provider,
      codeHash,
    ).changes === 1
  );
}
