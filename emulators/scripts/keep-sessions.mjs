// Works around the Auth emulator's import: it stamps every imported account's `validSince` with the
// time of the import, so each ID token issued before a restart of the service counts as revoked, and
// the web client, finding its stored token refused, signs the user out. The hosted service keeps a
// session across its own restarts; with this the emulator keeps the exported `validSince` too.
// Runs with the emulators' build (idempotent). It can go once firebase-tools keeps the exported value.
// Usage: node scripts/keep-sessions.mjs
import fs from "node:fs";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);
const operations = path.join(here, "..", "node_modules", "firebase-tools", "lib", "emulator", "auth", "operations.js");
const stamped = "fields.validSince = (0, utils_1.toUnixTimestamp)(uploadTime).toString();";
const kept =
  'fields.validSince = /^\\d+$/.test(String(userInfo.validSince ?? "")) ? String(userInfo.validSince) : ' +
  "(0, utils_1.toUnixTimestamp)(uploadTime).toString(); // ostrelle: keep-sessions";

const text = fs.readFileSync(operations, "utf8");
if (!text.includes(kept)) {
  const count = text.split(stamped).length - 1;
  if (count !== 1) {
    // Another firebase-tools version: fail the build, so nobody is signed out by a restart unnoticed.
    console.error(`keep-sessions: expected the import's validSince line once in ${operations}, found ${count}`);
    process.exit(1);
  }
  fs.writeFileSync(operations, text.replace(stamped, kept));
}
