import { HttpsError } from "firebase-functions/v2/https";

// The one way handlers fail: the code reaches the client as "functions/<code>".
export function fail(
  code:
    | "invalid-argument"
    | "permission-denied"
    | "not-found"
    | "already-exists"
    | "failed-precondition"
    | "unauthenticated",
  message: string,
): never {
  throw new HttpsError(code, message);
}

// A write the disk had no room for: SQLite's SQLITE_FULL, or ENOSPC from a file. The transaction was
// rolled back, so nothing of the call is kept; the client is told which disk is full.
export function diskFull(error: unknown): boolean {
  const code = (error as { code?: unknown } | null)?.code;
  return code === "SQLITE_FULL" || code === "ENOSPC" || code === "EDQUOT";
}
