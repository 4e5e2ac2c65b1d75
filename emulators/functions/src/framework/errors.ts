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
