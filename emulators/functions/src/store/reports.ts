// Insight reports written by the service's AI, and the follow-ups a user keeps from them
// ("report actions", one per label and user in an organization).
import { statement } from "./db";
import { Timestamp } from "../time";

export interface StoredReport {
  id: string;
  organizationId: string;
  // null for a report about the whole organization.
  ownerId: string | null;
  title: string;
  result: string;
  isJson: boolean;
  createdAt: Timestamp;
}

interface ReportRow {
  id: string;
  organization_id: string;
  owner_id: string | null;
  title: string;
  result: string;
  is_json: number;
  created_seconds: number;
  created_nanos: number;
}

const REPORT_COLUMNS = "id, organization_id, owner_id, title, result, is_json, created_seconds, created_nanos";

function reportFromRow(row: ReportRow): StoredReport {
  return {
    id: row.id,
    organizationId: row.organization_id,
    ownerId: row.owner_id,
    title: row.title,
    result: row.result,
    isJson: row.is_json === 1,
    createdAt: { _seconds: row.created_seconds, _nanoseconds: row.created_nanos },
  };
}

export function insertReport(report: StoredReport): void {
  statement(`INSERT INTO reports (${REPORT_COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`).run(
    report.id,
    report.organizationId,
    report.ownerId,
    report.title,
    report.result,
    report.isJson ? 1 : 0,
    report.createdAt._seconds,
    report.createdAt._nanoseconds,
  );
}

export function findReport(id: string): StoredReport | undefined {
  const row = statement(`SELECT ${REPORT_COLUMNS} FROM reports WHERE id = ?`).get(id) as ReportRow | undefined;
  return row ? reportFromRow(row) : undefined;
}

// The user's own reports (`uid`) or the organization's (`null`), newest first.
export function reportsOf(organizationId: string, ownerId: string | null): StoredReport[] {
  const rows = statement(
    `SELECT ${REPORT_COLUMNS} FROM reports WHERE organization_id = ? AND owner_id IS ?
     ORDER BY created_seconds DESC, created_nanos DESC, id`,
  ).all(organizationId, ownerId) as ReportRow[];
  return rows.map(reportFromRow);
}

export interface ReportAction {
  id: string;
  organizationId: string;
  uid: string;
  label: string;
  reportId: string;
  state: "initial" | "hidden";
  aiChatId: string | null;
}

interface ActionRow {
  id: string;
  organization_id: string;
  uid: string;
  label: string;
  report_id: string;
  state: "initial" | "hidden";
  ai_chat_id: string | null;
}

function actionFromRow(row: ActionRow): ReportAction {
  return {
    id: row.id,
    organizationId: row.organization_id,
    uid: row.uid,
    label: row.label,
    reportId: row.report_id,
    state: row.state,
    aiChatId: row.ai_chat_id,
  };
}

const ACTION_COLUMNS = "id, organization_id, uid, label, report_id, state, ai_chat_id";

export function findReportAction(id: string): ReportAction | undefined {
  const row = statement(`SELECT ${ACTION_COLUMNS} FROM report_actions WHERE id = ?`).get(id) as ActionRow | undefined;
  return row ? actionFromRow(row) : undefined;
}

export function findReportActionByLabel(organizationId: string, uid: string, label: string): ReportAction | undefined {
  const row = statement(
    `SELECT ${ACTION_COLUMNS} FROM report_actions WHERE organization_id = ? AND uid = ? AND label = ?`,
  ).get(organizationId, uid, label) as ActionRow | undefined;
  return row ? actionFromRow(row) : undefined;
}

export function reportActionsOf(organizationId: string, uid: string): ReportAction[] {
  const rows = statement(
    `SELECT ${ACTION_COLUMNS} FROM report_actions WHERE organization_id = ? AND uid = ? ORDER BY created_at, rowid`,
  ).all(organizationId, uid) as ActionRow[];
  return rows.map(actionFromRow);
}

export function saveReportAction(action: ReportAction, now: number): void {
  statement(
    `INSERT INTO report_actions (${ACTION_COLUMNS}, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT(id) DO UPDATE SET label = excluded.label, report_id = excluded.report_id, state = excluded.state,
       ai_chat_id = excluded.ai_chat_id, updated_at = excluded.updated_at`,
  ).run(
    action.id,
    action.organizationId,
    action.uid,
    action.label,
    action.reportId,
    action.state,
    action.aiChatId,
    now,
    now,
  );
}
