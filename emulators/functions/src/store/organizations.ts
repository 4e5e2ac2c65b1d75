import { statement } from "./db";

export interface Organization {
  id: string;
  name: string;
  timezone: string | null;
  logoURL: string | null;
  archived: boolean;
  integrations: unknown[];
  owners: string[];
}

interface OrganizationRow {
  id: string;
  name: string;
  timezone: string | null;
  logo_url: string | null;
  archived: number;
  integrations: string;
}

export interface OrganizationChanges {
  name?: string;
  timezone?: string | null;
  logoURL?: string | null;
  archived?: boolean;
}

function owners(organizationId: string): string[] {
  const rows = statement("SELECT uid FROM members WHERE organization_id = ? AND role = 'owner' ORDER BY joined_at").all(
    organizationId,
  ) as { uid: string }[];
  return rows.map((r) => r.uid);
}

function fromRow(row: OrganizationRow): Organization {
  return {
    id: row.id,
    name: row.name,
    timezone: row.timezone,
    logoURL: row.logo_url,
    archived: row.archived === 1,
    integrations: JSON.parse(row.integrations) as unknown[],
    owners: owners(row.id),
  };
}

export function insertOrganization(id: string, name: string, createdBy: string): void {
  const at = Date.now();
  statement("INSERT INTO organizations (id, name, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?)").run(
    id,
    name,
    createdBy,
    at,
    at,
  );
}

export function isArchived(id: string): boolean {
  const row = statement("SELECT archived FROM organizations WHERE id = ?").get(id) as { archived: number } | undefined;
  return row?.archived === 1;
}

export function findOrganization(id: string): Organization | undefined {
  const row = statement("SELECT * FROM organizations WHERE id = ?").get(id) as OrganizationRow | undefined;
  return row ? fromRow(row) : undefined;
}

// The caller's organizations, archived ones included; callers decide whether to show them.
export function organizationsOfUser(uid: string): Organization[] {
  const rows = statement(
    `SELECT o.* FROM organizations o JOIN members m ON m.organization_id = o.id
     WHERE m.uid = ? ORDER BY m.joined_at, o.id`,
  ).all(uid) as OrganizationRow[];
  return rows.map(fromRow);
}

export function updateOrganization(id: string, changes: OrganizationChanges): void {
  const current = statement("SELECT * FROM organizations WHERE id = ?").get(id) as OrganizationRow;
  statement(
    "UPDATE organizations SET name = ?, timezone = ?, logo_url = ?, archived = ?, updated_at = ? WHERE id = ?",
  ).run(
    changes.name ?? current.name,
    changes.timezone !== undefined ? changes.timezone : current.timezone,
    changes.logoURL !== undefined ? changes.logoURL : current.logo_url,
    changes.archived !== undefined ? (changes.archived ? 1 : 0) : current.archived,
    Date.now(),
    id,
  );
}

// Organization attributes keep their history; the newest record comes first.
export function addCoreBehaviour(organizationId: string, record: unknown): void {
  statement("INSERT INTO organization_attributes (organization_id, record, created_at) VALUES (?, ?, ?)").run(
    organizationId,
    JSON.stringify(record),
    Date.now(),
  );
}

export function coreBehaviour(organizationId: string): unknown[] {
  const rows = statement("SELECT record FROM organization_attributes WHERE organization_id = ? ORDER BY id DESC").all(
    organizationId,
  ) as { record: string }[];
  return rows.map((r) => JSON.parse(r.record) as unknown);
}

export function archivedOrganizationsOwnedBy(uid: string): { id: string; name: string; logoURL: string | null }[] {
  const rows = statement(
    `SELECT o.id, o.name, o.logo_url FROM organizations o JOIN members m ON m.organization_id = o.id
     WHERE m.uid = ? AND m.role = 'owner' AND o.archived = 1 ORDER BY o.updated_at DESC, o.id`,
  ).all(uid) as { id: string; name: string; logo_url: string | null }[];
  return rows.map((row) => ({ id: row.id, name: row.name, logoURL: row.logo_url }));
}
