// `dailyOrganization`: create an organization and change it (owners only).
import { fail } from "../framework/errors";
import { requireOwner, Caller } from "../framework/callable";
import {
  Payload,
  isObject,
  requireString,
  requireObject,
  optionalObject,
  rejectUnknownKeys,
} from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { insertOrganization, updateOrganization, addCoreBehaviour, OrganizationChanges } from "../store/organizations";
import { addMember } from "../store/members";

const UPDATABLE = ["name", "timezone", "logoURL", "archived"] as const;

// The client sends exactly one current record; only the first is kept, newest first in the history.
function coreBehaviourRecord(attributes: Record<string, unknown>): Record<string, unknown> {
  const list = attributes.coreBehaviour;
  if (!Array.isArray(list) || list.length === 0 || !isObject(list[0])) {
    fail("invalid-argument", "attributes.coreBehaviour must be a list holding one record");
  }
  return list[0];
}

function textOrNull(value: unknown, field: string): string | null {
  if (value === null) return null;
  if (typeof value !== "string") fail("invalid-argument", `attributes.${field} must be a text`);
  return value;
}

function organizationChanges(attributes: Record<string, unknown>): OrganizationChanges {
  rejectUnknownKeys(attributes, "attributes", UPDATABLE);
  const changes: OrganizationChanges = {};
  if ("name" in attributes) {
    if (typeof attributes.name !== "string" || attributes.name.trim() === "") {
      fail("invalid-argument", "attributes.name must be a non-empty text");
    }
    changes.name = attributes.name.trim();
  }
  if ("timezone" in attributes) changes.timezone = textOrNull(attributes.timezone, "timezone");
  if ("logoURL" in attributes) changes.logoURL = textOrNull(attributes.logoURL, "logoURL");
  if ("archived" in attributes) {
    if (typeof attributes.archived !== "boolean") fail("invalid-argument", "attributes.archived must be true or false");
    changes.archived = attributes.archived;
  }
  return changes;
}

export function organizationCreate(payload: Payload, caller: Caller): unknown {
  const name = requireString(payload, "name").trim();
  const attributes = optionalObject(payload, "attributes");
  const record = attributes && "coreBehaviour" in attributes ? coreBehaviourRecord(attributes) : null;
  const id = newId();
  inTransaction(() => {
    insertOrganization(id, name, caller.uid);
    addMember(id, caller.uid, "owner");
    if (record) addCoreBehaviour(id, record);
  });
  return { id };
}

export function organizationUpdate(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  const changes = organizationChanges(requireObject(payload, "attributes"));
  requireOwner(organizationId, caller.uid);
  inTransaction(() => updateOrganization(organizationId, changes));
  return { success: true };
}

export function organizationDailyUpdate(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  const record = coreBehaviourRecord(requireObject(payload, "attributes"));
  requireOwner(organizationId, caller.uid);
  inTransaction(() => addCoreBehaviour(organizationId, record));
  return { success: true };
}
