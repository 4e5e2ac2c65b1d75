// The profile fields a member may set on their own profile (PROFILE_UPDATE), each checked for its
// type and size before it is merged: every member's INIT_APP carries the others' profiles.
import { fail } from "../framework/errors";
import { boundedText, isObject, rejectUnknownKeys, requireBoundedText } from "../framework/payload";

export const PROFILE_FIELDS = [
  "displayName",
  "role",
  "aboutMe",
  "photoURL",
  "labelsState",
  "pushNotificationToken",
] as const;

const MAX_NAME_LENGTH = 100;
const MAX_ROLE_LENGTH = 100;
const MAX_ABOUT_ME_LENGTH = 2000;
const MAX_URL_LENGTH = 2048;
const MAX_ID_LENGTH = 200;
const MAX_TOKEN_LENGTH = 4096;
// Read marks sent in one request; the client sends one channel at a time.
const MAX_LABELS_PER_UPDATE = 500;
const TIMESTAMP_KEYS = ["seconds", "nanoseconds", "_seconds", "_nanoseconds"];

function isWebAddress(value: string): boolean {
  try {
    const protocol = new URL(value).protocol;
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

// A picture is shown from its address, so only a web address (or none) is kept.
function photoUrl(changes: Record<string, unknown>, name: string): void {
  const value = boundedText(changes, "photoURL", MAX_URL_LENGTH, name);
  if (value !== undefined && !isWebAddress(value)) fail("invalid-argument", `${name} must be an http or https address`);
}

// The sign-in account's name and picture are set through the Auth SDK, past every check here, and
// stand in for the profile's where it has none: the profile's rules hold for them as they are read.
// A name is cut to the profile's limit; a picture that the profile would refuse reads as none.
export function accountName(value: string | null | undefined): string | null {
  if (typeof value !== "string") return null;
  if (value.length <= MAX_NAME_LENGTH) return value;
  const cut = value.slice(0, MAX_NAME_LENGTH);
  // Never half of a character that takes two code units.
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

export function accountPicture(value: string | null | undefined): string | null {
  return typeof value === "string" && value.length <= MAX_URL_LENGTH && isWebAddress(value) ? value : null;
}

// Channel id to {lastViewed: timestamp}; the timestamp keeps the key form the client sent.
function labelsState(value: unknown, name: string): void {
  if (!isObject(value)) fail("invalid-argument", `${name} must be an object`);
  const entries = Object.entries(value);
  if (entries.length > MAX_LABELS_PER_UPDATE)
    fail("invalid-argument", `${name} may hold at most ${MAX_LABELS_PER_UPDATE} channels`);
  for (const [id, mark] of entries) {
    if (id.length > MAX_ID_LENGTH) fail("invalid-argument", `${name} holds a channel id longer than ${MAX_ID_LENGTH}`);
    const at = `${name}.${id}`;
    if (!isObject(mark)) fail("invalid-argument", `${at} must be an object`);
    rejectUnknownKeys(mark, at, ["lastViewed"]);
    const lastViewed = mark.lastViewed;
    if (!isObject(lastViewed)) fail("invalid-argument", `${at}.lastViewed must be a timestamp`);
    rejectUnknownKeys(lastViewed, `${at}.lastViewed`, TIMESTAMP_KEYS);
    for (const [key, part] of Object.entries(lastViewed)) {
      if (typeof part !== "number" || !Number.isInteger(part) || part < 0)
        fail("invalid-argument", `${at}.lastViewed.${key} must be a whole number`);
    }
  }
}

function pushToken(value: unknown, name: string): void {
  if (value === null) return;
  if (!isObject(value)) fail("invalid-argument", `${name} must be an object or null`);
  rejectUnknownKeys(value, name, ["token", "organizationId"]);
  requireBoundedText(value, "token", MAX_TOKEN_LENGTH, `${name}.token`);
  requireBoundedText(value, "organizationId", MAX_ID_LENGTH, `${name}.organizationId`);
}

export function checkProfileAttributes(changes: Record<string, unknown>): void {
  rejectUnknownKeys(changes, "attributes", PROFILE_FIELDS);
  for (const [key, value] of Object.entries(changes)) {
    const name = `attributes.${key}`;
    if (key === "displayName") requireBoundedText(changes, key, MAX_NAME_LENGTH, name);
    else if (key === "role") requireBoundedText(changes, key, MAX_ROLE_LENGTH, name);
    else if (key === "aboutMe") requireBoundedText(changes, key, MAX_ABOUT_ME_LENGTH, name);
    else if (key === "photoURL") photoUrl(changes, name);
    else if (key === "labelsState") labelsState(value, name);
    else pushToken(value, name);
  }
}
