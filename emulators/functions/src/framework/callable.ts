// The frame every callable shares: login check, action lookup by the callable's key, and the
// caller's identity taken from the verified login only.
import { AsyncLocalStorage } from "node:async_hooks";
import type { Response } from "express";
import { HttpsError, onCall, CallableRequest, Request } from "firebase-functions/v2/https";
import { dataDirectory, settings } from "../settings";
import { ensureUser, findUser, Identity } from "../store/users";
import { findOrganization, isArchived, Organization } from "../store/organizations";
import { roleOf, Role } from "../store/members";
import { keepIndexPushing } from "../search_sync";
import { accountName, accountPicture } from "../actions/profile";
import { diskFull, fail } from "./errors";
import { MAX_REQUEST_BYTES } from "./limits";
import { answerUnreadableBodies } from "./body";
import { depthFault, isObject, largestField, Payload, tooDeep, typedValuePath } from "./payload";
import { CALLABLES, type ActionCallable, type ServedAction } from "../contract/callables";

export interface Caller {
  uid: string;
  email?: string;
  name?: string;
  /** The calling page's origin, as its browser sent it; connections to remote services return there. */
  origin?: string;
}

export type Handler = (payload: Payload, caller: Caller) => unknown | Promise<unknown>;

export type ActionKey = "type" | "actionType" | "method" | "action";

function callerOf(request: CallableRequest<unknown>): Caller {
  // Any worker that answers calls also sends index changes left queued, by a worker since killed or
  // while the search server was down.
  keepIndexPushing();
  const auth = request.auth;
  if (!auth?.uid) fail("unauthenticated", "Sign in first");
  const token = auth.token as { email?: string; name?: string; picture?: string };
  const name = accountName(token.name) ?? undefined;
  // A picture refused is kept as none rather than left to the one stored before.
  const picture = token.picture === undefined ? undefined : (accountPicture(token.picture) ?? "");
  const identity: Identity = { uid: auth.uid, email: token.email, name, picture };
  try {
    ensureUser(identity);
  } catch (error) {
    // A known user whose name changed can still read on a full disk; a new one cannot be kept.
    if (!diskFull(error) || !findUser(auth.uid)) throw error;
  }
  const origin = request.rawRequest.headers.origin;
  return {
    uid: auth.uid,
    email: token.email,
    name,
    origin: typeof origin === "string" ? origin : undefined,
  };
}

// Requests refused before the framework read them, with the reason, until their handler runs.
const refused = new WeakMap<object, string>();

// The framework decodes a request recursively before any handler runs, so one nested a few
// thousand levels deep, or holding an "@type" key, would end there as "internal". Size, depth and
// keys are checked first; a request that fails reaches its handler empty, with the reason kept for it.
function boundedRequest(request: Request): void {
  const size = request.rawBody?.length ?? 0;
  const data: unknown = isObject(request.body) ? request.body.data : undefined;
  const fault = depthFault(data);
  let reason: string | null = null;
  if (fault !== null) reason = tooDeep(fault);
  else if (size > MAX_REQUEST_BYTES)
    reason = `${largestField(data) || "the request"} is too large: a request may be at most ${MAX_REQUEST_BYTES} bytes`;
  else {
    const typed = typedValuePath(data);
    if (typed !== null) reason = `${typed || "the request"} holds the key "@type", which no field may hold`;
  }
  if (reason === null) return;
  refused.set(request, reason);
  request.body = { data: null };
}

function payloadOf(request: CallableRequest<unknown>): Payload {
  const reason = refused.get(request.rawRequest);
  if (reason !== undefined) fail("invalid-argument", reason);
  if (!isObject(request.data)) fail("invalid-argument", "the request must be an object");
  return request.data;
}

const options = { region: settings.region, cors: true };
answerUnreadableBodies();

// Runs a call; a full disk reaches the client as "resource-exhausted" naming the disk, and the
// service keeps running, so writes work again once there is room.
async function guarded<T>(run: () => T | Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    if (!diskFull(error)) throw error;
    console.error(`service: a write found the disk full: ${(error as Error).stack}`);
    throw new HttpsError(
      "resource-exhausted",
      `The disk holding ${dataDirectory()} is full: nothing of this request was saved. Free some space and try again.`,
    );
  }
}

// The callable behind the size and depth check. The emulator reads the trigger's description from
// the function's own properties, so the outer function carries them too.
function bounded<T extends (request: Request, response: Response) => unknown>(callable: T): T {
  const outer = (request: Request, response: Response) => {
    boundedRequest(request);
    return callable(request, response);
  };
  const { length: _length, name: _name, prototype: _prototype, ...own } = Object.getOwnPropertyDescriptors(callable);
  return Object.defineProperties(outer, own) as unknown as T;
}

// The callable of that name in the table the web client shares (contract/callables.ts): one handler
// for each action the table gives it, the action named in the payload by the table's key; in the
// service's region unless named.
export function actionCallable<C extends ActionCallable>(
  name: C,
  handlers: { [A in ServedAction<C>]: Handler },
  region = settings.region,
) {
  const key: ActionKey = CALLABLES[name].key;
  return bounded(
    onCall({ ...options, region }, async (request) =>
      guarded(() => {
        const caller = callerOf(request);
        const payload = payloadOf(request);
        const action = payload[key];
        if (typeof action !== "string") fail("invalid-argument", `${key} must name the action`);
        const served: Record<string, Handler> = handlers;
        const handler = Object.prototype.hasOwnProperty.call(served, action) ? served[action] : undefined;
        if (!handler) fail("invalid-argument", `${key} "${action}" is not an action of this function`);
        return handler(payload, caller);
      }),
    ),
  );
}

// A callable with a single purpose and no action key.
export function plainCallable(handler: Handler) {
  return bounded(onCall(options, async (request) => guarded(() => handler(payloadOf(request), callerOf(request)))));
}

// Set while an action that changes an organization's data runs: an archived organization is
// read-only, so every membership check of such a call also checks that.
const changing = new AsyncLocalStorage<true>();

export function writes(handler: Handler): Handler {
  return (payload, caller) => changing.run(true, () => handler(payload, caller));
}

// For a changing call: refuses an archived organization. Other calls pass.
export function requireWritable(organizationId: string): void {
  if (changing.getStore() && isArchived(organizationId)) {
    fail("failed-precondition", "The organization is archived: it can be read but not changed");
  }
}

export function requireMember(organizationId: string, uid: string): Role {
  const role = roleOf(organizationId, uid);
  if (!role) fail("permission-denied", "You are not a member of this organization");
  requireWritable(organizationId);
  return role;
}

// The organization the caller last chose (INIT_APP), for the actions that name none.
export function activeOrganizationOf(uid: string): Organization {
  const organizationId = findUser(uid)?.active_organization_id;
  if (!organizationId) fail("failed-precondition", "No active organization; initialise the app first");
  requireMember(organizationId, uid);
  const organization = findOrganization(organizationId);
  if (!organization) fail("not-found", "The organization does not exist");
  return organization;
}

export function requireOwner(organizationId: string, uid: string): void {
  if (requireMember(organizationId, uid) !== "owner") {
    fail("permission-denied", "Only an owner of this organization may do this");
  }
}
