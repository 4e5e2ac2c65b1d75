// Reports (`dailyAi` ALL_REPORTS and GET_REPORT) and the follow-ups a user keeps from them
// (`dailyAiChat` REPORT_ACTION_STORE and REPORT_ACTION_GET_ALL). A user reads his own reports and
// the organization's; kept follow-ups are his alone.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { MAX_TITLE_LENGTH } from "../framework/limits";
import { Payload, boundedText, rejectUnknownKeys, requireString } from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import {
  ReportAction,
  StoredReport,
  findReport,
  findReportAction,
  findReportActionByLabel,
  insertReport,
  reportActionsOf,
  reportsOf,
  saveReportAction,
} from "../store/reports";
import { notifyReport } from "./notify";
import { timestampFromMillis } from "../time";

// A report is a few pages of text; a follow-up one sentence.
const MAX_RESULT_BYTES = 256 * 1024;
const MAX_LABEL_LENGTH = 1_000;
const MAX_ID_LENGTH = 128;
const ACTION_STATES = ["initial", "hidden"] as const;

function reportOf(stored: StoredReport) {
  const { organizationId: _organization, ownerId: _owner, ...report } = stored;
  return report;
}

function readableReport(reportId: string, organizationId: string, caller: Caller): StoredReport | undefined {
  const stored = findReport(reportId);
  if (!stored) return undefined;
  if (stored.organizationId !== organizationId)
    fail("permission-denied", "This report belongs to another organization");
  if (stored.ownerId !== null && stored.ownerId !== caller.uid)
    fail("permission-denied", "This report is another user's");
  return stored;
}

export function allReports(payload: Payload, caller: Caller) {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  return {
    my: reportsOf(organizationId, caller.uid).map(reportOf),
    team: reportsOf(organizationId, null).map(reportOf),
  };
}

// The report fetch reads a list of `docs`; an id that names no report gives an empty one.
export function getReport(payload: Payload, caller: Caller) {
  const organizationId = requireString(payload, "organizationId");
  const reportId = requireString(payload, "reportId");
  requireMember(organizationId, caller.uid);
  const stored = readableReport(reportId, organizationId, caller);
  return { docs: stored ? [reportOf(stored)] : [] };
}

export type NewReport = {
  organizationId: string;
  ownerId: string | null;
  title: string;
  result: string;
  isJson: boolean;
};

// Reports come from the service itself (the seed command writes one); the result is checked as the
// page will read it: a JSON object when `isJson`. Its readers hear of it in their inbox.
export function writeReport(report: NewReport): Record<string, unknown> {
  requireString(report, "title");
  boundedText(report, "title", MAX_TITLE_LENGTH);
  if (typeof report.result !== "string" || Buffer.byteLength(report.result) > MAX_RESULT_BYTES) {
    fail("invalid-argument", `result must be a text of at most ${MAX_RESULT_BYTES} bytes`);
  }
  if (report.isJson) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(report.result);
    } catch (error) {
      fail("invalid-argument", `result must be JSON text: ${(error as Error).message}`);
    }
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
      fail("invalid-argument", "result must be the JSON text of an object");
    }
  }
  const at = Date.now();
  const stored: StoredReport = { ...report, id: newId(), createdAt: timestampFromMillis(at) };
  inTransaction(() => {
    if (report.ownerId !== null) requireMember(report.organizationId, report.ownerId);
    insertReport(stored);
    notifyReport(stored, at);
  });
  return reportOf(stored);
}

function actionOf(action: ReportAction) {
  const { uid: _uid, aiChatId, ...shown } = action;
  return aiChatId === null ? shown : { ...shown, aiChatId };
}

function actionState(payload: Payload): ReportAction["state"] {
  const state = payload.state;
  if (typeof state !== "string" || !(ACTION_STATES as readonly string[]).includes(state)) {
    fail("invalid-argument", `state must be one of ${ACTION_STATES.join(", ")}`);
  }
  return state as ReportAction["state"];
}

// Upserts by `id`; without one, the caller's action of that label is the one written, so each label
// stays one action however often it is kept.
export function storeReportAction(payload: Payload, caller: Caller) {
  rejectUnknownKeys(payload, "", ["method", "id", "label", "reportId", "organizationId", "state", "aiChatId"]);
  const organizationId = requireString(payload, "organizationId");
  const label = requireString(payload, "label");
  boundedText(payload, "label", MAX_LABEL_LENGTH);
  const reportId = requireString(payload, "reportId");
  const state = actionState(payload);
  const id = boundedText(payload, "id", MAX_ID_LENGTH);
  const aiChatId = boundedText(payload, "aiChatId", MAX_ID_LENGTH) ?? null;
  requireMember(organizationId, caller.uid);
  return inTransaction(() => {
    if (!readableReport(reportId, organizationId, caller)) fail("not-found", "There is no report with this reportId");
    let existing: ReportAction | undefined;
    if (id !== undefined) {
      existing = findReportAction(id);
      if (!existing) fail("not-found", "There is no report action with this id");
      if (existing.uid !== caller.uid || existing.organizationId !== organizationId) {
        fail("permission-denied", "This report action is another user's");
      }
      const sameLabel = findReportActionByLabel(organizationId, caller.uid, label);
      if (sameLabel && sameLabel.id !== id) fail("already-exists", "Another report action has this label");
    } else {
      existing = findReportActionByLabel(organizationId, caller.uid, label);
    }
    const action: ReportAction = {
      id: existing?.id ?? newId(),
      organizationId,
      uid: caller.uid,
      label,
      reportId,
      state,
      aiChatId,
    };
    saveReportAction(action, Date.now());
    return { success: true, reportAction: actionOf(action) };
  });
}

export function getAllReportActions(payload: Payload, caller: Caller) {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  return { success: true, reportActions: reportActionsOf(organizationId, caller.uid).map(actionOf) };
}
