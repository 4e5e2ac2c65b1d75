// `labels`: save and delete channels. Who may change a channel is decided here, never by the client.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import {
  Payload,
  requireObject,
  requireString,
  optionalString,
  boundedText,
  optionalBoolean,
  optionalEmoji,
  documentOf,
  rejectUnknownKeys,
} from "../framework/payload";
import { nameKey, trimmedName } from "../framework/names";
import { MAX_CHANNEL_NAME_LENGTH, MAX_DOCUMENT_BYTES, MAX_TITLE_LENGTH } from "../framework/limits";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { insertLabel, Label } from "../store/labels";
import { roleOf } from "../store/members";
import { findLabel, labelNamesIn, updateLabel, deleteLabel as removeLabel } from "../store/label-changes";
import { makeLabelWidgetsPrivate } from "../store/widgets";
import { pushIndexChanges } from "../search_sync";
import { queueIndexChangesOfLabel } from "../store/search-outbox";
import { now } from "../time";

// The client builds these itself, under these names; they are never stored.
const BUILT_IN = new Map([
  ["daily-update", "Daily Update"],
  ["private-meeting-notes", "Meeting notes"],
  ["__uncategorized", "Uncategorized"],
]);

export function builtInChannelName(id: string): string | undefined {
  return BUILT_IN.get(id);
}

// The client lists these with every organization's channels, so their names are taken there too.
const BUILT_IN_NAMES = ["Daily Update", "Uncategorized"].map(nameKey);
// Columns of their own, or fixed by the service.
const SERVICE_FIELDS = ["id", "organizationId", "ownerId", "visibility", "members", "createdAt"];
// Every member's initial data carries each channel whole, so nothing else is kept.
const CHANNEL_FIELDS = [
  ...SERVICE_FIELDS,
  "name",
  "description",
  "period",
  "schedule",
  "templateEnabled",
  "template",
  "templateTitle",
  "emoji",
  "icon",
];

// Every uid added to `kept` must be a member of the organization; one kept from before stays, so
// that an edit never fails on a list the caller did not change.
function memberList(value: unknown, owner: string, organizationId: string, kept: string[] = []): string[] {
  if (value === undefined) return [owner];
  if (!Array.isArray(value) || value.some((m) => typeof m !== "string"))
    fail("invalid-argument", "label.members must be a list of uids");
  const members = [...new Set(value as string[])];
  const stranger = members.find((uid) => !kept.includes(uid) && !roleOf(organizationId, uid));
  if (stranger !== undefined)
    fail("invalid-argument", `label.members must hold only members of the organization, not "${stranger}"`);
  return members;
}

function sameMembers(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((uid) => b.includes(uid));
}

function visibilityOf(value: unknown): string {
  if (value === undefined) return "organization";
  if (value !== "organization" && value !== "private")
    fail("invalid-argument", 'label.visibility must be "organization" or "private"');
  return value;
}

// Days between the entries expected in the channel: 0 for none, else as the form's field allows.
const MAX_PERIOD_DAYS = 365;

function checkPeriod(value: unknown): void {
  if (value === undefined || value === null) return;
  if (!Number.isInteger(value) || (value as number) < 0 || (value as number) > MAX_PERIOD_DAYS) {
    fail("invalid-argument", `label.period must be a whole number of days from 0 to ${MAX_PERIOD_DAYS}`);
  }
}

function recordOf(label: Record<string, unknown>): Record<string, unknown> {
  rejectUnknownKeys(label, "label", CHANNEL_FIELDS);
  if ("name" in label && (typeof label.name !== "string" || trimmedName(label.name) === "")) {
    fail("invalid-argument", "label.name must be a non-empty text");
  }
  boundedText(label, "name", MAX_CHANNEL_NAME_LENGTH, "label.name");
  optionalEmoji(label, "emoji", "label.emoji");
  optionalEmoji(label, "icon", "label.icon");
  for (const field of ["description", "templateTitle", "schedule"]) {
    boundedText(label, field, MAX_TITLE_LENGTH, `label.${field}`);
  }
  optionalBoolean(label, "templateEnabled", "label.templateEnabled");
  checkPeriod(label.period);
  // Every member's initial data carries each channel's template, so it is held to a note's bounds.
  if (label.template !== undefined && label.template !== null && label.template !== "") {
    documentOf(label.template, "label.template", MAX_DOCUMENT_BYTES);
  }
  const record: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(label)) if (!SERVICE_FIELDS.includes(key)) record[key] = value;
  if (typeof record.name === "string") record.name = trimmedName(record.name);
  return record;
}

// One rule for editing and deleting, the client's too: the owner, a member, or anyone in the
// organization for an organization-wide channel, since all of them may write into it.
function mayChange(label: Label, uid: string): boolean {
  return label.ownerId === uid || (label.members as string[]).includes(uid) || label.visibility === "organization";
}

// Names compare as they read (framework/names.ts), so a look-alike cannot stand beside a name.
// Called inside the write's transaction, so two members saving the same name at once cannot both pass.
function requireUniqueName(organizationId: string, name: string, id?: string): void {
  const wanted = nameKey(name);
  const taken =
    BUILT_IN_NAMES.includes(wanted) ||
    labelNamesIn(organizationId).some((l) => l.id !== id && typeof l.name === "string" && nameKey(l.name) === wanted);
  if (taken) fail("already-exists", `label.name "${name}" is taken by another channel of the organization`);
}

function requireExisting(id: string, uid: string): Label {
  if (BUILT_IN.has(id)) fail("invalid-argument", `"${id}" is a built-in channel`);
  const label = findLabel(id);
  if (!label) fail("not-found", "No such channel");
  requireMember(label.organizationId as string, uid);
  return label;
}

function createLabel(label: Record<string, unknown>, caller: Caller): Label {
  const organizationId = requireString(label, "organizationId", "label.organizationId");
  if (!("name" in label)) fail("invalid-argument", "label.name must be a non-empty text");
  const record = recordOf(label);
  requireMember(organizationId, caller.uid);
  const id = newId();
  const created = now();
  inTransaction(() => {
    requireUniqueName(organizationId, record.name as string);
    insertLabel({
      id,
      organizationId,
      ownerId: caller.uid,
      visibility: visibilityOf(label.visibility),
      members: memberList(label.members, caller.uid, organizationId),
      record,
      createdAt: created,
    });
  });
  return findLabel(id)!;
}

export async function upsertLabel(payload: Payload, caller: Caller): Promise<unknown> {
  const label = requireObject(payload, "label");
  const id = optionalString(label, "id", "label.id");
  if (!id) return createLabel(label, caller);
  const existing = requireExisting(id, caller.uid);
  if (!mayChange(existing, caller.uid)) fail("permission-denied", "Only the owner or a member may change this channel");
  const visibility = "visibility" in label ? visibilityOf(label.visibility) : (existing.visibility as string);
  const members =
    "members" in label
      ? memberList(
          label.members,
          existing.ownerId as string,
          existing.organizationId as string,
          existing.members as string[],
        )
      : (existing.members as string[]);
  // Who may see and change the channel is the owner's choice alone; the client sends both fields
  // back unchanged with every other edit.
  const regrouped = visibility !== existing.visibility || !sameMembers(members, existing.members as string[]);
  if (regrouped && existing.ownerId !== caller.uid) {
    fail("permission-denied", "Only the owner may change the members or the visibility of this channel");
  }
  const { id: _id, organizationId: _o, ownerId: _w, visibility: _v, members: _m, createdAt: _c, ...kept } = existing;
  const record = { ...kept, ...recordOf(label) };
  inTransaction(() => {
    // A name kept from before is not tested again, so an edit never fails on a name it did not change.
    if (record.name !== existing.name) requireUniqueName(existing.organizationId as string, record.name as string, id);
    updateLabel(id, visibility, members, record);
    // The indexed entries carry who may read them through the channel.
    if (regrouped) queueIndexChangesOfLabel(id);
  });
  if (regrouped) await pushIndexChanges();
  return findLabel(id)!;
}

export async function deleteLabel(payload: Payload, caller: Caller): Promise<unknown> {
  const labelId = requireString(payload, "labelId");
  // Who deletes is the verified login; a uid sent along must say the same.
  const uid = optionalString(payload, "uid");
  if (uid !== undefined && uid !== caller.uid) fail("permission-denied", "uid must be your own");
  const existing = requireExisting(labelId, caller.uid);
  if (!mayChange(existing, caller.uid)) fail("permission-denied", "Only the owner or a member may delete this channel");
  // The entries of a private channel stay with their authors rather than reach the whole organization.
  const closed = existing.visibility === "private";
  inTransaction(() => {
    if (closed) makeLabelWidgetsPrivate(labelId);
    removeLabel(labelId);
  });
  if (closed) await pushIndexChanges();
  return { success: true };
}
