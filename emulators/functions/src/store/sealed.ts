// Remote access tokens are kept sealed (AES-256-GCM under the settings' token key), so that a copy
// of the database alone gives no access to anyone's Slack or Jira.
import { createCipheriv, createDecipheriv, createHash, randomBytes } from "node:crypto";
import { settings } from "../settings";

const key = createHash("sha256").update(settings.integrations.tokenKey).digest();

export function seal(text: string): string {
  const iv = randomBytes(12);
  const cipher = createCipheriv("aes-256-gcm", key, iv);
  const sealed = Buffer.concat([cipher.update(text, "utf8"), cipher.final()]);
  return [iv, cipher.getAuthTag(), sealed].map((part) => part.toString("base64")).join(".");
}

export function unseal(value: string): string {
  const [iv, tag, sealed] = value.split(".").map((part) => Buffer.from(part, "base64"));
  const decipher = createDecipheriv("aes-256-gcm", key, iv);
  decipher.setAuthTag(tag);
  return Buffer.concat([decipher.update(sealed), decipher.final()]).toString("utf8");
}
