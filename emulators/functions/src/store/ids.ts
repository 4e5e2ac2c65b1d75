import { randomBytes } from "node:crypto";

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Random ids of the length and alphabet the web client is used to (20 characters).
export function newId(length = 20): string {
  const bytes = randomBytes(length * 2);
  let id = "";
  // 248 = 4 * 62: dropping bytes above it keeps every character equally likely.
  for (let i = 0; i < bytes.length && id.length < length; i++) {
    if (bytes[i] < 248) id += ALPHABET[bytes[i] % 62];
  }
  return id.length === length ? id : id + newId(length - id.length);
}
