// Field checks at the top of each handler. Each failure names the field, so a client developer can
// see at once what was wrong with the request.
import { fail } from "./errors";

export type Payload = Record<string, unknown>;

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function requireString(payload: Payload, field: string): string {
  const value = payload[field];
  if (typeof value !== "string" || value.trim() === "") fail("invalid-argument", `${field} must be a non-empty text`);
  return value;
}

export function optionalString(payload: Payload, field: string): string | undefined {
  const value = payload[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") fail("invalid-argument", `${field} must be a text`);
  return value;
}

// A text or null; null is a value of its own (INIT_APP's "let the service choose").
export function nullableString(payload: Payload, field: string): string | null {
  const value = payload[field];
  if (value === undefined || value === null) return null;
  if (typeof value !== "string" || value === "") fail("invalid-argument", `${field} must be an id or null`);
  return value;
}

export function requireObject(payload: Payload, field: string): Record<string, unknown> {
  const value = payload[field];
  if (!isObject(value)) fail("invalid-argument", `${field} must be an object`);
  return value;
}

export function optionalObject(payload: Payload, field: string): Record<string, unknown> | undefined {
  const value = payload[field];
  if (value === undefined || value === null) return undefined;
  if (!isObject(value)) fail("invalid-argument", `${field} must be an object`);
  return value;
}

export function optionalBoolean(payload: Payload, field: string): boolean | undefined {
  const value = payload[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "boolean") fail("invalid-argument", `${field} must be true or false`);
  return value;
}

const MAX_IDS = 500;

export function requireIdList(payload: Payload, field: string, allowEmpty = false): string[] {
  const value = payload[field];
  if (!Array.isArray(value)) fail("invalid-argument", `${field} must be a list of ids`);
  if (!allowEmpty && value.length === 0) fail("invalid-argument", `${field} must not be empty`);
  if (value.length > MAX_IDS) fail("invalid-argument", `${field} may hold at most ${MAX_IDS} ids`);
  for (const id of value) {
    if (typeof id !== "string" || id === "") fail("invalid-argument", `${field} must hold only non-empty texts`);
  }
  return value as string[];
}

export function rejectUnknownKeys(value: Record<string, unknown>, field: string, allowed: readonly string[]): void {
  for (const key of Object.keys(value)) {
    if (!allowed.includes(key)) fail("invalid-argument", `${field}.${key} is not a field that can be set`);
  }
}
