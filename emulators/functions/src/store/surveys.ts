// An organization's own surveys. Ids are unique within an organization only: an organization may
// keep its own version of a built-in template under the template's id.
import { statement } from "./db";

export interface StoredSurvey {
  organizationId: string;
  id: string;
  record: Record<string, unknown>;
}

interface SurveyRow {
  organization_id: string;
  id: string;
  record: string;
}

function fromRow(row: SurveyRow): StoredSurvey {
  return { organizationId: row.organization_id, id: row.id, record: JSON.parse(row.record) as Record<string, unknown> };
}

export function surveysOf(organizationId: string): StoredSurvey[] {
  const rows = statement(
    "SELECT organization_id, id, record FROM surveys WHERE organization_id = ? ORDER BY created_at, rowid",
  ).all(organizationId) as SurveyRow[];
  return rows.map(fromRow);
}

// The organizations that hold a survey of this id.
export function surveysWithId(id: string): StoredSurvey[] {
  const rows = statement("SELECT organization_id, id, record FROM surveys WHERE id = ?").all(id) as SurveyRow[];
  return rows.map(fromRow);
}

export function saveSurvey(survey: StoredSurvey, uid: string, now: number): void {
  statement(
    `INSERT INTO surveys (organization_id, id, record, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)
     ON CONFLICT(organization_id, id) DO UPDATE SET record = excluded.record, updated_at = excluded.updated_at`,
  ).run(survey.organizationId, survey.id, JSON.stringify(survey.record), uid, now, now);
}

export function deleteSurvey(organizationId: string, id: string): void {
  statement("DELETE FROM surveys WHERE organization_id = ? AND id = ?").run(organizationId, id);
}
