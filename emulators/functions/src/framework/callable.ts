// The frame every callable shares: login check, action lookup by the callable's key, and the
// caller's identity taken from the verified login only.
import { onCall, CallableRequest } from "firebase-functions/v2/https";
import { settings } from "../settings";
import { ensureUser, Identity } from "../store/users";
import { roleOf, Role } from "../store/members";
import { fail } from "./errors";
import { isObject, Payload } from "./payload";

export interface Caller {
  uid: string;
  email?: string;
  name?: string;
}

export type Handler = (payload: Payload, caller: Caller) => unknown | Promise<unknown>;

export type ActionKey = "type" | "actionType" | "method" | "action";

function callerOf(request: CallableRequest<unknown>): Caller {
  const auth = request.auth;
  if (!auth?.uid) fail("unauthenticated", "Sign in first");
  const token = auth.token as { email?: string; name?: string; picture?: string };
  const identity: Identity = { uid: auth.uid, email: token.email, name: token.name, picture: token.picture };
  ensureUser(identity);
  return { uid: auth.uid, email: token.email, name: token.name };
}

function payloadOf(request: CallableRequest<unknown>): Payload {
  if (!isObject(request.data)) fail("invalid-argument", "the request must be an object");
  return request.data;
}

const options = { region: settings.region, cors: true };

// A callable whose action is named by `key` in the payload.
export function actionCallable(key: ActionKey, handlers: Record<string, Handler>) {
  return onCall(options, async (request) => {
    const caller = callerOf(request);
    const payload = payloadOf(request);
    const action = payload[key];
    if (typeof action !== "string") fail("invalid-argument", `${key} must name the action`);
    const handler = Object.prototype.hasOwnProperty.call(handlers, action) ? handlers[action] : undefined;
    if (!handler) fail("invalid-argument", `${key} "${action}" is not an action of this function`);
    return handler(payload, caller);
  });
}

// A callable with a single purpose and no action key.
export function plainCallable(handler: Handler) {
  return onCall(options, async (request) => handler(payloadOf(request), callerOf(request)));
}

export function requireMember(organizationId: string, uid: string): Role {
  const role = roleOf(organizationId, uid);
  if (!role) fail("permission-denied", "You are not a member of this organization");
  return role;
}

export function requireOwner(organizationId: string, uid: string): void {
  if (requireMember(organizationId, uid) !== "owner") {
    fail("permission-denied", "Only an owner of this organization may do this");
  }
}
