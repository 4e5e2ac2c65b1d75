// Entries, notes and tasks: create and update (`dailyCreate`), fetch by id and removal (`dailyInit`).
import { fail } from "../framework/errors";
import { activeOrganizationOf, requireMember, Caller } from "../framework/callable";
import {
  Payload,
  isObject,
  requireString,
  optionalString,
  optionalObject,
  requireIdList,
  nullableString,
  documentOf,
} from "../framework/payload";
import { MAX_DOCUMENT_BYTES } from "../framework/limits";
import { documentToPlainText } from "../content";
import { checkEntryFields } from "./widget_fields";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import {
  StoredWidget,
  Widget,
  saveWidget,
  findWidget,
  deleteWidget,
  toWidget,
  isVisibleTo,
  ownWidgetsOfLabel,
} from "../store/widgets";
import { channelAdmits } from "../store/channel-access";
import { isAssignee, onlyAssigneeFieldsChanged } from "./task-rights";
import { pushIndexChanges } from "../search_sync";
import { queueIndexChanges } from "../store/search-outbox";
import { checkWorkStatus } from "./task_status";
import { notifyNewAssignees } from "./notify";
import { now, timestampFromIso, Timestamp } from "../time";
import { requireJiraDeletable } from "./jira";

const EMPTY_DOCUMENT = JSON.stringify({ type: "doc", content: [] });
const PERMISSIONS = ["organization", "private"];
// Fields a request may set directly; everything else (owner, source, counters, times) is the service's.
const PASSED_THROUGH = [
  "title",
  "workspaceId",
  "dueDate",
  "priority",
  "timeOnTask",
  "taskTags",
  "fileUrls",
  "isLabelNote",
  "integrationSource",
];

function dailyTypeOf(attributes: Record<string, unknown>): string {
  const daily = attributes.daily;
  if (!isObject(daily)) return "note";
  if (daily.type === "today" || daily.type === "note" || daily.type === "task") return daily.type;
  return Object.keys(daily).length > 0 ? "today" : "note";
}

// The document arrives as its JSON text (or, from some callers, as the object itself). Anything but
// a document is refused: the client would show its text as Markdown.
function contentFields(content: unknown): { contentAsJsonString: string; contentAsString: string } {
  if (content === undefined || content === null || content === "") {
    return { contentAsJsonString: EMPTY_DOCUMENT, contentAsString: "" };
  }
  const { document, json } = documentOf(content, "content", MAX_DOCUMENT_BYTES);
  return { contentAsJsonString: json, contentAsString: documentToPlainText(document) };
}

function permissionsOf(payload: Payload, fallback: string): string {
  const value = optionalString(payload, "permissions") ?? fallback;
  if (!PERMISSIONS.includes(value)) fail("invalid-argument", `permissions must be one of ${PERMISSIONS.join(", ")}`);
  return value;
}

function passedThrough(payload: Payload): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  for (const key of PASSED_THROUGH) if (key in payload) fields[key] = payload[key];
  return fields;
}

function labelIdOf(attributes: Record<string, unknown>): string | null {
  return typeof attributes.label === "string" ? attributes.label : null;
}

function createdAtOf(payload: Payload, at: Timestamp): Timestamp {
  const text = optionalString(payload, "createdAt");
  if (text === undefined) return at;
  return timestampFromIso(text) ?? fail("invalid-argument", "createdAt must be an ISO 8601 date");
}

function createWidget(payload: Payload, caller: Caller, organizationId: string): Widget {
  checkEntryFields(payload, organizationId);
  const attributes = optionalObject(payload, "attributes") ?? {};
  const properties = optionalObject(payload, "properties") ?? {};
  checkWorkStatus(properties);
  const at = now();
  const stored: StoredWidget = {
    id: newId(),
    organizationId,
    ownerId: caller.uid,
    dailyType: dailyTypeOf(attributes),
    permissions: permissionsOf(payload, "organization"),
    labelId: labelIdOf(attributes),
    createdAt: createdAtOf(payload, at),
    updatedAt: at,
    record: {
      ...passedThrough(payload),
      ...contentFields(payload.content),
      attributes,
      properties,
      source: "daily",
      commentsCount: 0,
    },
  };
  requireChannelAdmits(stored.labelId, caller.uid);
  saveWidget(stored);
  notifyNewAssignees(stored, undefined, caller.uid);
  return toWidget(stored);
}

// A private channel takes entries from its owner and members only, whatever the client sends.
function requireChannelAdmits(labelId: string | null, uid: string): void {
  if (!channelAdmits(labelId, uid)) {
    fail("permission-denied", "Only the owner and the members of a private channel may write into it");
  }
}

function changeableWidget(id: string, organizationId: string, uid: string): StoredWidget {
  const stored = findWidget(id);
  if (!stored) fail("not-found", `No entry with id ${id}`);
  if (stored.organizationId !== organizationId || (stored.ownerId !== uid && !isAssignee(stored, uid))) {
    fail("permission-denied", "Only the author may change this entry");
  }
  return stored;
}

// Top-level attribute keys merge (a partial update keeps the channel); property groups sent replace theirs.
function updateWidget(payload: Payload, caller: Caller, id: string, organizationId: string): Widget {
  const stored = changeableWidget(id, organizationId, caller.uid);
  checkEntryFields(payload, organizationId, stored);
  const attributes = {
    ...(stored.record.attributes as Record<string, unknown>),
    ...(optionalObject(payload, "attributes") ?? {}),
  };
  checkWorkStatus(optionalObject(payload, "properties"));
  const properties = {
    ...(stored.record.properties as Record<string, unknown>),
    ...(optionalObject(payload, "properties") ?? {}),
  };
  const record = { ...stored.record, ...passedThrough(payload), attributes, properties };
  if ("content" in payload) Object.assign(record, contentFields(payload.content));
  const updated: StoredWidget = {
    ...stored,
    dailyType: dailyTypeOf(attributes),
    permissions: permissionsOf(payload, stored.permissions),
    labelId: labelIdOf(attributes),
    updatedAt: now(),
    record,
  };
  if (stored.ownerId !== caller.uid && !onlyAssigneeFieldsChanged(stored, updated)) {
    fail("permission-denied", "An assignee may change only the status, priority, due date and assignees of a task");
  }
  requireChannelAdmits(updated.labelId, caller.uid);
  saveWidget(updated);
  notifyNewAssignees(updated, stored, caller.uid);
  return toWidget(updated);
}

export async function dailyCreate(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const id = nullableString(payload, "id");
  requireMember(organizationId, caller.uid);
  const widget = inTransaction(() =>
    id === null ? createWidget(payload, caller, organizationId) : updateWidget(payload, caller, id, organizationId),
  );
  await pushIndexChanges();
  return { success: true, widget };
}

// One row per requested id; unknown, foreign and hidden records all read as missing.
export function fetchData(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "setOrganizationId");
  const ids = requireIdList(payload, "widgets", true);
  if (payload.workspaces !== undefined) requireIdList(payload, "workspaces", true);
  requireMember(organizationId, caller.uid);
  const widgets = ids.map((id) => {
    const stored = findWidget(id);
    if (!stored || stored.organizationId !== organizationId || !isVisibleTo(stored, caller.uid)) {
      return { id, exists: false };
    }
    return { id, exists: true, data: toWidget(stored) };
  });
  return { widgets };
}

// All or nothing: one id the caller may not remove refuses the whole request. Already removed ids
// are skipped, so a repeated removal succeeds.
export async function removeWidgets(payload: Payload, caller: Caller): Promise<unknown> {
  const ids = requireIdList(payload, "widgets");
  await requireJiraDeletable(ids, caller.uid);
  inTransaction(() => {
    // Every requested id, so an index copy left behind by an earlier lost push goes too.
    queueIndexChanges(ids);
    for (const id of ids) {
      const stored = findWidget(id);
      if (!stored) continue;
      requireMember(stored.organizationId, caller.uid);
      if (stored.ownerId !== caller.uid) fail("permission-denied", "Only the author may remove this entry");
      deleteWidget(id);
    }
  });
  await pushIndexChanges();
  return { success: true };
}

// The caller's own entries of one channel in their active organization; `content` repeats the
// document's JSON text, the form the channel timeline reads.
export function fetchMyWidgetsByLabelId(payload: Payload, caller: Caller): unknown {
  const labelId = requireString(payload, "labelId");
  const organizationId = activeOrganizationOf(caller.uid).id;
  const data = ownWidgetsOfLabel(organizationId, caller.uid, labelId).map((stored) => {
    const widget = toWidget(stored);
    return { ...widget, content: widget.contentAsJsonString };
  });
  return { data };
}
