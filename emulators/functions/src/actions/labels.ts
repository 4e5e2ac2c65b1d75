// `labels`: save and delete channels. Who may change a channel is decided here, never by the client.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { Payload, isObject, requireObject, requireString, optionalString } from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { insertLabel, Label } from "../store/labels";
import { findLabel, updateLabel, deleteLabel as removeLabel } from "../store/label-changes";
import { now } from "../time";

// The client builds these itself; they are never stored.
const BUILT_IN = new Set(["daily-update", "private-meeting-notes", "__uncategorized"]);
// Columns of their own, or fixed by the service.
const SERVICE_FIELDS = ["id", "organizationId", "ownerId", "visibility", "members", "createdAt"];

function memberList(value: unknown, owner: string): string[] {
  if (value === undefined) return [owner];
  if (!Array.isArray(value) || value.some((m) => typeof m !== "string")) fail("invalid-argument", "label.members must be a list of uids");
  return [...new Set(value as string[])];
}

function visibilityOf(value: unknown): string {
  if (value === undefined) return "organization";
  if (value !== "organization" && value !== "private") fail("invalid-argument", 'label.visibility must be "organization" or "private"');
  return value;
}

function recordOf(label: Record<string, unknown>): Record<string, unknown> {
  if ("name" in label && typeof label.name !== "string") fail("invalid-argument", "label.name must be a text");
  const record: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(label)) if (!SERVICE_FIELDS.includes(key)) record[key] = value;
  return record;
}

function mayChange(label: Label, uid: string): boolean {
  return label.ownerId === uid || (label.members as string[]).includes(uid);
}

function requireExisting(id: string, uid: string): Label {
  if (BUILT_IN.has(id)) fail("invalid-argument", `"${id}" is a built-in channel`);
  const label = findLabel(id);
  if (!label) fail("not-found", "No such channel");
  requireMember(label.organizationId as string, uid);
  return label;
}

function createLabel(label: Record<string, unknown>, caller: Caller): Label {
  const organizationId = requireString(label, "organizationId");
  requireMember(organizationId, caller.uid);
  const id = newId();
  const created = now();
  inTransaction(() =>
    insertLabel({
      id,
      organizationId,
      ownerId: caller.uid,
      visibility: visibilityOf(label.visibility),
      members: memberList(label.members, caller.uid),
      record: recordOf(label),
      createdAt: created,
    }),
  );
  return findLabel(id)!;
}

export function upsertLabel(payload: Payload, caller: Caller): unknown {
  const label = requireObject(payload, "label");
  const id = optionalString(label, "id");
  if (!id) return createLabel(label, caller);
  const existing = requireExisting(id, caller.uid);
  // Anyone may write into an organization-wide channel, so anyone there may edit it.
  if (!mayChange(existing, caller.uid) && existing.visibility !== "organization") {
    fail("permission-denied", "Only the owner or a member may change this channel");
  }
  const visibility = "visibility" in label ? visibilityOf(label.visibility) : (existing.visibility as string);
  const members = "members" in label ? memberList(label.members, existing.ownerId as string) : (existing.members as string[]);
  const { id: _id, organizationId: _o, ownerId: _w, visibility: _v, members: _m, createdAt: _c, ...kept } = existing;
  inTransaction(() => updateLabel(id, visibility, members, { ...kept, ...recordOf(label) }));
  return findLabel(id)!;
}

export function deleteLabel(payload: Payload, caller: Caller): unknown {
  const labelId = requireString(payload, "labelId");
  if (isObject(payload) && payload.uid !== undefined && payload.uid !== caller.uid) {
    fail("permission-denied", "uid must be your own");
  }
  const existing = requireExisting(labelId, caller.uid);
  if (!mayChange(existing, caller.uid)) fail("permission-denied", "Only the owner or a member may delete this channel");
  inTransaction(() => removeLabel(labelId));
  return { success: true };
}
