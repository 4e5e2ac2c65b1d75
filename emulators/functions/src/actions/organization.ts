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
  boundedText,
} from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import {
  insertOrganization,
  updateOrganization,
  addCoreBehaviour,
  isArchived,
  archivedOrganizationsOwnedBy,
  OrganizationChanges,
} from "../store/organizations";
import { addMember } from "../store/members";
import { isOrganizationLogo } from "./organization-logo";
import { installationOf, setSlackInstallationId } from "../store/slack";

const UPDATABLE = ["name", "timezone", "logoURL", "archived", "ostrelleSlackInstallationId"] as const;
const CORE_BEHAVIOUR_FIELDS = ["date", "vision", "values", "goals"] as const;

// Bounds of what an organization's settings hold, in characters (UTF-16 code units): a team name
// is a line, vision and values a few paragraphs, goals short lines.
const MAX_ORGANIZATION_NAME_LENGTH = 100;
const MAX_TIMEZONE_LENGTH = 64;
const MAX_LOGO_URL_LENGTH = 2048;
const MAX_DATE_LENGTH = 64;
const MAX_STATEMENT_LENGTH = 10_000;
const MAX_GOALS = 100;
const MAX_GOAL_LENGTH = 500;
const MAX_GOAL_ID_LENGTH = 100;

function organizationName(value: unknown, field: string): string {
  if (typeof value !== "string" || value.trim() === "") fail("invalid-argument", `${field} must be a non-empty text`);
  const name = value.trim();
  if (name.length > MAX_ORGANIZATION_NAME_LENGTH) {
    fail("invalid-argument", `${field} may be at most ${MAX_ORGANIZATION_NAME_LENGTH} characters long`);
  }
  return name;
}

function checkGoals(value: unknown): void {
  if (value === undefined) return;
  const name = "attributes.coreBehaviour.goals";
  if (!Array.isArray(value)) fail("invalid-argument", `${name} must be a list`);
  if (value.length > MAX_GOALS) fail("invalid-argument", `${name} may hold at most ${MAX_GOALS} goals`);
  for (const goal of value) {
    if (!isObject(goal)) fail("invalid-argument", `${name} must hold {label, id} records`);
    rejectUnknownKeys(goal, name, ["label", "id"]);
    boundedText(goal, "label", MAX_GOAL_LENGTH, `${name}.label`);
    boundedText(goal, "id", MAX_GOAL_ID_LENGTH, `${name}.id`);
  }
}

// The client sends exactly one current record, kept newest first in the history.
function coreBehaviourRecord(attributes: Record<string, unknown>): Record<string, unknown> {
  rejectUnknownKeys(attributes, "attributes", ["coreBehaviour"]);
  const list = attributes.coreBehaviour;
  if (!Array.isArray(list) || list.length !== 1 || !isObject(list[0])) {
    fail("invalid-argument", "attributes.coreBehaviour must be a list holding one record");
  }
  const record = list[0];
  rejectUnknownKeys(record, "attributes.coreBehaviour", CORE_BEHAVIOUR_FIELDS);
  boundedText(record, "date", MAX_DATE_LENGTH, "attributes.coreBehaviour.date");
  boundedText(record, "vision", MAX_STATEMENT_LENGTH, "attributes.coreBehaviour.vision");
  boundedText(record, "values", MAX_STATEMENT_LENGTH, "attributes.coreBehaviour.values");
  checkGoals(record.goals);
  return record;
}

// An IANA zone name the runtime knows: the activity figures count days in it.
function timezoneOf(value: unknown): string | null {
  if (value === null) return null;
  const invalid = () => fail("invalid-argument", "attributes.timezone must be an IANA time-zone name or null");
  if (typeof value !== "string" || value === "" || value.length > MAX_TIMEZONE_LENGTH) invalid();
  try {
    new Intl.DateTimeFormat("en", { timeZone: value as string });
  } catch {
    invalid();
  }
  return value as string;
}

function logoOf(value: unknown, organizationId: string): string | null {
  if (value === null) return null;
  const valid =
    typeof value === "string" && value.length <= MAX_LOGO_URL_LENGTH && isOrganizationLogo(value, organizationId);
  if (!valid) {
    fail(
      "invalid-argument",
      'attributes.logoURL must be a download address of this organization\'s icons or "image-1.png" to "image-5.png"',
    );
  }
  return value;
}

function organizationChanges(
  attributes: Record<string, unknown>,
  organizationId: string,
): OrganizationChanges & { slackInstallationId?: string | null } {
  rejectUnknownKeys(attributes, "attributes", UPDATABLE);
  const changes: OrganizationChanges & { slackInstallationId?: string | null } = {};
  if ("name" in attributes) changes.name = organizationName(attributes.name, "attributes.name");
  if ("timezone" in attributes) changes.timezone = timezoneOf(attributes.timezone);
  if ("logoURL" in attributes) changes.logoURL = logoOf(attributes.logoURL, organizationId);
  if ("ostrelleSlackInstallationId" in attributes) {
    const value = attributes.ostrelleSlackInstallationId;
    if (value !== null && value !== installationOf(organizationId)?.id) {
      fail(
        "invalid-argument",
        "attributes.ostrelleSlackInstallationId must be the organization's Slack installation or null",
      );
    }
    changes.slackInstallationId = value as string | null;
  }
  if ("archived" in attributes) {
    if (typeof attributes.archived !== "boolean") fail("invalid-argument", "attributes.archived must be true or false");
    changes.archived = attributes.archived;
  }
  return changes;
}

export function organizationCreate(payload: Payload, caller: Caller): unknown {
  const name = organizationName(payload.name, "name");
  const attributes = optionalObject(payload, "attributes");
  const record = attributes && Object.keys(attributes).length > 0 ? coreBehaviourRecord(attributes) : null;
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
  const changes = organizationChanges(requireObject(payload, "attributes"), organizationId);
  requireOwner(organizationId, caller.uid);
  inTransaction(() => {
    // Archived, the organization is read-only: its owner may only bring it back.
    if (changes.archived !== false && isArchived(organizationId)) {
      fail("failed-precondition", "The organization is archived: bring it back before changing it");
    }
    const { slackInstallationId, ...rest } = changes;
    updateOrganization(organizationId, rest);
    if (slackInstallationId !== undefined) setSlackInstallationId(organizationId, slackInstallationId);
  });
  return { success: true };
}

export function organizationDailyUpdate(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  const record = coreBehaviourRecord(requireObject(payload, "attributes"));
  requireOwner(organizationId, caller.uid);
  inTransaction(() => addCoreBehaviour(organizationId, record));
  return { success: true };
}

// The archived organizations the caller owns, which only he can bring back (`archived` false).
export function organizationFetchArchived(_payload: Payload, caller: Caller): unknown {
  return { organizations: archivedOrganizationsOwnedBy(caller.uid) };
}
