// `dailyInvitation`: invitation codes with an expiry, looked up and accepted by signed-in users.
import { randomBytes } from "node:crypto";
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { Payload, boundedText, requireString, optionalBoolean } from "../framework/payload";
import { settings } from "../settings";
import { inTransaction } from "../store/db";
import { Invitation, insertInvitation, findInvitation, validInvitations } from "../store/invitations";
import { findOrganization } from "../store/organizations";
import { addMember, membersWithProfiles } from "../store/members";
import { accountName, accountPicture } from "./profile";
import { setActiveOrganization } from "../store/users";
import { timestampFromMillis } from "../time";

// Unambiguous letters and digits; 12 of them give 60 bits, enough against guessing.
const CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Far above a code's 12 characters and a uid's 28; an id is looked up, never walked.
const MAX_CODE_LENGTH = 64;
const MAX_UID_LENGTH = 128;

function codeOf(payload: Payload): string {
  requireString(payload, "code");
  return boundedText(payload, "code", MAX_CODE_LENGTH)!;
}

function newCode(): string {
  return Array.from(randomBytes(12), (b) => CODE_ALPHABET[b % CODE_ALPHABET.length]).join("");
}

function shown(invitation: Invitation) {
  return {
    code: invitation.code,
    organizationId: invitation.organizationId,
    expiresAt: timestampFromMillis(invitation.expiresAt),
  };
}

function usable(code: string): Invitation | null {
  const invitation = findInvitation(code);
  if (!invitation || invitation.expiresAt <= Date.now()) return null;
  const organization = findOrganization(invitation.organizationId);
  return organization && !organization.archived ? invitation : null;
}

// A code handed out has at least this long left (half its lifetime, when that is shorter).
const MIN_TIME_LEFT_MS = 24 * 60 * 60 * 1000;

// Without `force`, an invitation of the caller with at least a day left is offered again rather than
// a new one; one closer to its end would die soon after it is shared.
export function invitationCreate(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  const force = optionalBoolean(payload, "force") ?? false;
  requireMember(organizationId, caller.uid);
  // Its codes would not work, so none is handed out.
  if (findOrganization(organizationId)?.archived) fail("failed-precondition", "The organization is archived");
  const invitations = inTransaction(() => {
    const at = Date.now();
    const lifetime = settings.invitations.lifetimeSeconds * 1000;
    const valid = validInvitations(organizationId, caller.uid, at + Math.min(MIN_TIME_LEFT_MS, lifetime / 2));
    if (valid.length > 0 && !force) return valid;
    const created = {
      code: newCode(),
      organizationId,
      createdBy: caller.uid,
      createdAt: at,
      expiresAt: at + lifetime,
    };
    insertInvitation(created);
    return [...valid, created];
  });
  return { invitations: invitations.map(shown) };
}

// An unknown or expired code is not an error here: the reply simply has no invitation.
export function invitationGet(payload: Payload, caller: Caller): unknown {
  const code = codeOf(payload);
  // The link's referrer is checked as a field, but names no one: the code knows who made it.
  boundedText(payload, "referrerId", MAX_UID_LENGTH);
  void caller;
  const invitation = usable(code);
  if (!invitation) return {};
  const organization = findOrganization(invitation.organizationId)!;
  const reply: Record<string, unknown> = {
    invitation: shown(invitation),
    organization: { id: organization.id, name: organization.name },
  };
  // The referrer is who made the code, whatever uid the link carries, while they are still a member;
  // only public fields are shown.
  const row = membersWithProfiles(organization.id).find((m) => m.uid === invitation.createdBy);
  if (row) {
    reply.referrer = {
      uid: row.uid,
      displayName: accountName(row.display_name) ?? "",
      photoURL: accountPicture(row.photo_url),
    };
  }
  return reply;
}

// Accepting again, or as someone already in the organization, changes nothing but the active choice.
export function invitationAccept(payload: Payload, caller: Caller): unknown {
  const code = codeOf(payload);
  return inTransaction(() => {
    const invitation = usable(code);
    if (!invitation) fail("not-found", "Invitation code has expired.");
    addMember(invitation.organizationId, caller.uid, "member");
    setActiveOrganization(caller.uid, invitation.organizationId);
    return { organizationId: invitation.organizationId };
  });
}
