// The profile fields a member may set on their own profile (PROFILE_UPDATE), each checked for its
// type and size before it is merged: every member's INIT_APP carries the others' profiles.
import { fail } from "../framework/errors";
import { isObject, rejectUnknownKeys } from "../framework/payload";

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

function text(value: unknown, name: string, maxLength: number): void {
  if (typeof value !== "string") fail("invalid-argument", `${name} must be a text`);
  if (value.length > maxLength) fail("invalid-argument", `${name} may be at most ${maxLength} characters long`);
}

// A picture is shown from its address, so only a web address (or none) is kept.
function photoUrl(value: unknown, name: string): void {
  if (value === null) return;
  text(value, name, MAX_URL_LENGTH);
  let protocol = "";
  try {
    protocol = new URL(value as string).protocol;
  } catch {
    fail("invalid-argument", `${name} must be an http or https address`);
  }
  if (protocol !== "http:" && protocol !== "https:")
    fail("invalid-argument", `${name} must be an http or https address`);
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
  text(value.token, `${name}.token`, MAX_TOKEN_LENGTH);
  text(value.organizationId, `${name}.organizationId`, MAX_ID_LENGTH);
}

export function checkProfileAttributes(changes: Record<string, unknown>): void {
  rejectUnknownKeys(changes, "attributes", PROFILE_FIELDS);
  for (const [key, value] of Object.entries(changes)) {
    const name = `attributes.${key}`;
    if (key === "displayName") text(value, name, MAX_NAME_LENGTH);
    else if (key === "role") text(value, name, MAX_ROLE_LENGTH);
    else if (key === "aboutMe") text(value, name, MAX_ABOUT_ME_LENGTH);
    else if (key === "photoURL") photoUrl(value, name);
    else if (key === "labelsState") labelsState(value, name);
    else pushToken(value, name);
  }
}
