// Field checks at the top of each handler. Each failure names the field, so a client developer can
// see at once what was wrong with the request.
import { fail } from "./errors";
import { MAX_DEPTH, MAX_EMOJI_LENGTH } from "./limits";

export type Payload = Record<string, unknown>;

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// `name` is the field's full path in the request when `payload` is nested in it.
export function requireString(payload: Payload, field: string, name = field): string {
  const value = payload[field];
  if (typeof value !== "string" || value.trim() === "") fail("invalid-argument", `${name} must be a non-empty text`);
  return value;
}

export function optionalString(payload: Payload, field: string, name = field): string | undefined {
  const value = payload[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") fail("invalid-argument", `${name} must be a text`);
  return value;
}

// A text or null; null is a value of its own (INIT_APP's "let the service choose").
export function nullableString(payload: Payload, field: string): string | null {
  const value = payload[field];
  if (value === undefined || value === null) return null;
  if (typeof value !== "string" || value === "") fail("invalid-argument", `${field} must be an id or null`);
  return value;
}

export function requireObject(payload: Payload, field: string, name = field): Record<string, unknown> {
  const value = payload[field];
  if (!isObject(value)) fail("invalid-argument", `${name} must be an object`);
  return value;
}

export function optionalObject(payload: Payload, field: string): Record<string, unknown> | undefined {
  const value = payload[field];
  if (value === undefined || value === null) return undefined;
  if (!isObject(value)) fail("invalid-argument", `${field} must be an object`);
  return value;
}

export function optionalBoolean(record: Record<string, unknown>, field: string, name = field): boolean | undefined {
  const value = record[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "boolean") fail("invalid-argument", `${name} must be true or false`);
  return value;
}

// A whole number from `min` to `max`.
export function wholeNumber(value: unknown, name: string, min: number, max: number): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < min || value > max)
    fail("invalid-argument", `${name} must be a whole number from ${min} to ${max}`);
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

// `field` "" names the request itself, whose keys are named alone.
export function rejectUnknownKeys(value: Record<string, unknown>, field: string, allowed: readonly string[]): void {
  for (const key of Object.keys(value)) {
    if (!allowed.includes(key))
      fail("invalid-argument", `${field ? `${field}.` : ""}${key} is not a field that can be set`);
  }
}

// Where `value` first nests deeper than MAX_DEPTH, named by its first two keys ("" for the value
// itself), or null. A loop and not a recursion, so that no depth can exhaust the stack.
export function depthFault(value: unknown): string | null {
  const pending: { node: unknown; depth: number; path: string[] }[] = [{ node: value, depth: 1, path: [] }];
  while (pending.length > 0) {
    const { node, depth, path } = pending.pop()!;
    if (typeof node !== "object" || node === null) continue;
    if (depth > MAX_DEPTH) return path.join(".");
    const list = Array.isArray(node);
    for (const [key, child] of Object.entries(node)) {
      pending.push({ node: child, depth: depth + 1, path: list || path.length >= 2 ? path : [...path, key] });
    }
  }
  return null;
}

// Where `value` holds an object with the key "@type", as that object's path ("" for the value
// itself), or null. The callable framework's decoder reads such an object as a typed number and
// fails on anything else, before any handler could name the field; no request of ours holds one.
export function typedValuePath(value: unknown): string | null {
  const pending: { node: unknown; path: string }[] = [{ node: value, path: "" }];
  while (pending.length > 0) {
    const { node, path } = pending.pop()!;
    if (typeof node !== "object" || node === null) continue;
    const list = Array.isArray(node);
    if (!list && Object.prototype.hasOwnProperty.call(node, "@type")) return path;
    for (const [key, child] of Object.entries(node)) {
      pending.push({ node: child, path: list ? `${path}[${key}]` : path ? `${path}.${key}` : key });
    }
  }
  return null;
}

// The field of `value` that takes the most room, named by its first two keys: what a request that
// is too large is refused for. Only for a value within MAX_DEPTH.
export function largestField(value: unknown): string {
  let largest = { path: "", size: -1 };
  const measure = (node: unknown, path: string[]) => {
    if (path.length < 2 && isObject(node)) {
      for (const [key, child] of Object.entries(node)) measure(child, [...path, key]);
      return;
    }
    const size = Buffer.byteLength(JSON.stringify(node) ?? "");
    if (size > largest.size) largest = { path: path.join("."), size };
  };
  measure(value, []);
  return largest.path;
}

export function tooDeep(field: string): string {
  return `${field || "the request"} nests deeper than ${MAX_DEPTH} levels`;
}

// A text of at most `maxLength` characters, which may be empty but must be there.
export function requireBoundedText(
  record: Record<string, unknown>,
  field: string,
  maxLength: number,
  name = field,
): string {
  const value = record[field];
  if (typeof value !== "string") fail("invalid-argument", `${name} must be a text`);
  if (value.length > maxLength) fail("invalid-argument", `${name} may be at most ${maxLength} characters long`);
  return value;
}

// A text of at most `maxLength` characters, or nothing (absent or null).
export function boundedText(record: Record<string, unknown>, field: string, maxLength: number, name = field) {
  const value = record[field];
  if (value === undefined || value === null) return undefined;
  return requireBoundedText(record, field, maxLength, name);
}

// A list of at most `maxItems` texts of at most `maxLength` characters each, or nothing.
export function boundedTextList(
  record: Record<string, unknown>,
  field: string,
  maxItems: number,
  maxLength: number,
  name = field,
): string[] | undefined {
  const value = record[field];
  if (value === undefined || value === null) return undefined;
  if (!Array.isArray(value) || value.length > maxItems) {
    fail("invalid-argument", `${name} must be a list of at most ${maxItems} texts`);
  }
  for (const item of value) {
    if (typeof item !== "string" || item.length > maxLength) {
      fail("invalid-argument", `${name} must hold texts of at most ${maxLength} characters`);
    }
  }
  return value as string[];
}

// An editor document, given as the object or as its JSON text, with that text: type "doc", nested
// at most MAX_DEPTH levels, its JSON text at most `maxBytes` long in UTF-8.
export function documentOf(value: unknown, name: string, maxBytes: number): { document: Payload; json: string } {
  let document = value;
  if (typeof value === "string") {
    if (Buffer.byteLength(value) > maxBytes) fail("invalid-argument", tooLarge(name, maxBytes));
    try {
      document = JSON.parse(value);
    } catch {
      fail("invalid-argument", `${name} must be the document's JSON text`);
    }
    if (depthFault(document) !== null) fail("invalid-argument", tooDeep(name));
  }
  if (!isObject(document) || document.type !== "doc")
    fail("invalid-argument", `${name} must be a document (type "doc")`);
  const json = JSON.stringify(document);
  if (Buffer.byteLength(json) > maxBytes) fail("invalid-argument", tooLarge(name, maxBytes));
  return { document, json };
}

function tooLarge(name: string, maxBytes: number): string {
  return `${name} may be at most ${maxBytes} bytes of JSON text`;
}

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });
// One pictograph with its presentation selector and skin tone; a sequence joins several with ZWJ.
const PICTOGRAPH = String.raw`\p{Extended_Pictographic}\uFE0F?\p{Emoji_Modifier}?\uFE0F?`;
// The emoji sequences there are, and nothing else: a mark combined onto one is no part of any.
const EMOJI = new RegExp(
  [
    String.raw`\p{Regional_Indicator}{2}`,
    String.raw`[#*0-9]\uFE0F?\u20E3`,
    // A subdivision flag: the black flag, tag letters and the cancel tag.
    String.raw`\u{1F3F4}[\u{E0020}-\u{E007E}]+\u{E007F}`,
    String.raw`${PICTOGRAPH}(?:\u200D${PICTOGRAPH})*`,
  ]
    .map((form) => `^(?:${form})$`)
    .join("|"),
  "u",
);

// One emoji sequence that is one grapheme, of at most MAX_EMOJI_LENGTH code units.
export function isOneEmoji(value: string): boolean {
  return value.length <= MAX_EMOJI_LENGTH && EMOJI.test(value) && [...graphemes.segment(value)].length === 1;
}

// One emoji, or nothing (absent, null or empty).
export function optionalEmoji(record: Record<string, unknown>, field: string, name = field): string | undefined {
  const value = record[field];
  if (value === undefined || value === null || value === "") return undefined;
  if (typeof value !== "string" || !isOneEmoji(value)) fail("invalid-argument", `${name} must be one emoji`);
  return value;
}
