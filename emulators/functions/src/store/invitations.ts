import { statement } from "./db";

export interface Invitation {
  code: string;
  organizationId: string;
  createdBy: string;
  createdAt: number;
  expiresAt: number;
}

interface InvitationRow {
  code: string;
  organization_id: string;
  created_by: string;
  created_at: number;
  expires_at: number;
}

function fromRow(row: InvitationRow): Invitation {
  return {
    code: row.code,
    organizationId: row.organization_id,
    createdBy: row.created_by,
    createdAt: row.created_at,
    expiresAt: row.expires_at,
  };
}

export function insertInvitation(invitation: Invitation): void {
  statement(
    "INSERT INTO invitations (code, organization_id, created_by, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
  ).run(invitation.code, invitation.organizationId, invitation.createdBy, invitation.createdAt, invitation.expiresAt);
}

export function findInvitation(code: string): Invitation | undefined {
  const row = statement("SELECT * FROM invitations WHERE code = ?").get(code) as InvitationRow | undefined;
  return row ? fromRow(row) : undefined;
}

// The user's invitations for the organization still valid at `atMillis`, oldest first.
export function validInvitations(organizationId: string, createdBy: string, atMillis: number): Invitation[] {
  const rows = statement(
    `SELECT * FROM invitations WHERE organization_id = ? AND created_by = ? AND expires_at > ?
     ORDER BY created_at, code`,
  ).all(organizationId, createdBy, atMillis) as InvitationRow[];
  return rows.map(fromRow);
}
