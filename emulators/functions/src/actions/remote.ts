// Requests to the remote services (Slack, Jira): bounded in time and in what is read back, and
// failing with the service's name and the operation rather than the remote's raw text.
import { fail } from "../framework/errors";

const TIMEOUT_MS = 10_000;
const MAX_REPLY_BYTES = 1 << 20;

export interface RemoteReply {
  status: number;
  body: unknown;
}

export async function remoteRequest(
  what: string,
  url: string,
  init: { method?: string; headers?: Record<string, string>; body?: string } = {},
): Promise<RemoteReply> {
  let response: Response;
  try {
    response = await fetch(url, { ...init, redirect: "manual", signal: AbortSignal.timeout(TIMEOUT_MS) });
  } catch (error) {
    console.error(`${what}: ${(error as Error).message}`);
    fail("failed-precondition", `${what} could not be reached`);
  }
  const text = await boundedText(response, what);
  let body: unknown = null;
  if (text !== "") {
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
  }
  return { status: response.status, body };
}

// Stops reading once the reply passes the bound, so a remote cannot make the service hold more.
async function boundedText(response: Response, what: string): Promise<string> {
  const parts: Uint8Array[] = [];
  let size = 0;
  if (response.body) {
    for await (const part of response.body as AsyncIterable<Uint8Array>) {
      size += part.byteLength;
      // Leaving the loop cancels the rest of the body.
      if (size > MAX_REPLY_BYTES) fail("failed-precondition", `${what} answered more than expected`);
      parts.push(part);
    }
  }
  return Buffer.concat(parts).toString("utf8");
}

/**
 * The page origin a connection returns to: the caller's own web origin when the settings name it
 * (an entry may end in ":*" for any port), else the settings' web app. The origin comes from the
 * request, so an unlisted one would send a remote service's code to a page of someone else's.
 */
export function returnOriginOf(origin: string | undefined, allowed: readonly string[], fallback: string): string {
  if (origin) {
    try {
      const url = new URL(origin);
      const web = (url.protocol === "http:" || url.protocol === "https:") && url.origin === origin;
      const listed = allowed.some((entry) =>
        entry.endsWith(":*") ? `${url.protocol}//${url.hostname}` === entry.slice(0, -2) : entry === origin,
      );
      if (web && listed) return origin;
    } catch {
      // Not an address: the settings' web app is used.
    }
  }
  return new URL(fallback).origin;
}
