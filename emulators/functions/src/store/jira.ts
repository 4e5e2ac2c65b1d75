// Each member's Jira grant in an organization (sealed tokens, the sites it reaches and the chosen
// one) and the tasks mirrored from Jira issues.
import { statement } from "./db";
import { seal, unseal } from "./sealed";

export interface JiraResource {
  id: string;
  name: string;
}

export interface JiraGrant {
  organizationId: string;
  uid: string;
  accessToken: string;
  resources: JiraResource[];
  cloudId: string | null;
}

interface GrantRow {
  organization_id: string;
  uid: string;
  access_token: string;
  resources: string;
  cloud_id: string | null;
}

function fromRow(row: GrantRow): JiraGrant {
  return {
    organizationId: row.organization_id,
    uid: row.uid,
    accessToken: unseal(row.access_token),
    resources: JSON.parse(row.resources) as JiraResource[],
    cloudId: row.cloud_id,
  };
}

export function saveGrant(grant: JiraGrant, refreshToken: string | null): void {
  statement(
    `INSERT OR REPLACE INTO jira_grants (organization_id, uid, access_token, refresh_token, resources, cloud_id, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    grant.organizationId,
    grant.uid,
    seal(grant.accessToken),
    refreshToken === null ? null : seal(refreshToken),
    JSON.stringify(grant.resources),
    grant.cloudId,
    Date.now(),
  );
}

export function grantOf(organizationId: string, uid: string): JiraGrant | null {
  const row = statement("SELECT * FROM jira_grants WHERE organization_id = ? AND uid = ?").get(organizationId, uid) as
    GrantRow | undefined;
  return row ? fromRow(row) : null;
}

// The grant the organization's Jira connection works through for `uid`: their own when it has a
// site, else the earliest other member's.
export function connectionOf(organizationId: string, uid: string): JiraGrant | null {
  const row = statement(
    `SELECT * FROM jira_grants WHERE organization_id = ? AND cloud_id IS NOT NULL
     ORDER BY uid = ? DESC, created_at, uid LIMIT 1`,
  ).get(organizationId, uid) as GrantRow | undefined;
  return row ? fromRow(row) : null;
}

export function setCloudId(organizationId: string, uid: string, cloudId: string): void {
  statement("UPDATE jira_grants SET cloud_id = ? WHERE organization_id = ? AND uid = ?").run(
    cloudId,
    organizationId,
    uid,
  );
}

export function deleteGrant(organizationId: string, uid: string): boolean {
  return (
    statement("DELETE FROM jira_grants WHERE organization_id = ? AND uid = ?").run(organizationId, uid).changes > 0
  );
}

export function hasGrants(organizationId: string): boolean {
  return statement("SELECT 1 FROM jira_grants WHERE organization_id = ? LIMIT 1").get(organizationId) !== undefined;
}

export interface JiraIssueLink {
  widgetId: string;
  organizationId: string;
  cloudId: string;
  issueKey: string;
}

export function linkIssue(link: JiraIssueLink): void {
  statement("INSERT INTO jira_issues (widget_id, organization_id, cloud_id, issue_key) VALUES (?, ?, ?, ?)").run(
    link.widgetId,
    link.organizationId,
    link.cloudId,
    link.issueKey,
  );
}

export function issueLinkOf(widgetId: string): JiraIssueLink | null {
  const row = statement("SELECT * FROM jira_issues WHERE widget_id = ?").get(widgetId) as
    { widget_id: string; organization_id: string; cloud_id: string; issue_key: string } | undefined;
  return row
    ? { widgetId: row.widget_id, organizationId: row.organization_id, cloudId: row.cloud_id, issueKey: row.issue_key }
    : null;
}

export function isLinked(organizationId: string, cloudId: string, issueKey: string): boolean {
  return (
    statement("SELECT 1 FROM jira_issues WHERE organization_id = ? AND cloud_id = ? AND issue_key = ?").get(
      organizationId,
      cloudId,
      issueKey,
    ) !== undefined
  );
}

export function unlinkIssue(widgetId: string): void {
  statement("DELETE FROM jira_issues WHERE widget_id = ?").run(widgetId);
}
