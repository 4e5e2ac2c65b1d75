// `dailyUser`: registration notice and custom sign-in tokens for the desktop hand-off.
import { getAuth } from "firebase-admin/auth";
import { requireMember, Caller } from "../framework/callable";
import { Payload, optionalString } from "../framework/payload";
import { markRegistered } from "../store/users";
import { adminApp } from "../admin";

// The user row itself is written by the callable frame; repeating the notice changes nothing.
export function notifyUserRegistration(_payload: Payload, caller: Caller): unknown {
  return { success: true, firstTime: markRegistered(caller.uid) };
}

// The token is always for the signed-in caller; the organization, when named, must be theirs.
export async function createCustomToken(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = optionalString(payload, "organizationId");
  if (organizationId) requireMember(organizationId, caller.uid);
  const token = await getAuth(adminApp()).createCustomToken(caller.uid);
  return { token };
}
