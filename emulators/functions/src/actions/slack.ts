// `slackHelpers` and the Slack install's redirect. The install starts from "generate-state" (a
// one-use state bound to the organization and the caller) and comes back through
// `slackRedirect`, which exchanges the code, reads the workspace's users and sends the browser to
// the Slack page, with `?error=` when anything failed.
import { createHash } from "node:crypto";
import type { Request } from "firebase-functions/v2/https";
import type { Response } from "express";
import { fail } from "../framework/errors";
import { requireMember, requireOwner, Caller } from "../framework/callable";
import { Payload, requireString, optionalString, requireIdList, isObject } from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { membersWithProfiles, roleOf } from "../store/members";
import { Label, visibleLabels } from "../store/labels";
import { MAX_SLACK_CHANNEL_NAME_LENGTH, slackChannelName } from "../store/slack-names";
import { createState, takeState } from "../store/integration-states";
import {
  SlackInstallation,
  SlackUser,
  addIntegration,
  installationOf,
  isKnownSlackChannel,
  removeSlackChannel,
  saveInstallation,
  saveSlackChannel,
  saveSlackUsers,
  setSelectedMembers,
  slackChannelOf,
  slackUsersOf,
} from "../store/slack";
import { remoteAddress, settings } from "../settings";
import { remoteRequest, returnOriginOf } from "./remote";

const SLACKBOT = "USLACKBOT";
const STANDUP_TEXT = "Time for your daily update: what did you get done, what comes next, and is anything in your way?";

// Where Slack sends the browser back to: this service's own redirect function.
function redirectUri(): string {
  return `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}/slackRedirect`;
}

async function slackApi(
  method: string,
  args: Record<string, string>,
  botToken?: string,
): Promise<Record<string, unknown>> {
  const headers: Record<string, string> = { "Content-Type": "application/x-www-form-urlencoded" };
  if (botToken) headers.Authorization = `Bearer ${botToken}`;
  const reply = await remoteRequest(`Slack (${method})`, `${remoteAddress(settings.slack.apiBase)}/${method}`, {
    method: "POST",
    headers,
    body: new URLSearchParams(args).toString(),
  });
  const body = isObject(reply.body) ? reply.body : {};
  if (body.ok !== true) {
    console.error(`Slack ${method} failed: ${typeof body.error === "string" ? body.error : reply.status}`);
    fail("failed-precondition", `Slack refused ${method}`);
  }
  return body;
}

function requireInstallation(organizationId: string): SlackInstallation {
  const installation = installationOf(organizationId);
  if (!installation) fail("failed-precondition", "Slack is not installed for this organization");
  return installation;
}

// A channel the caller may see, and so connect: a private one only for its owner and members.
function visibleLabel(organizationId: string, labelId: string, uid: string): Label {
  const label = visibleLabels(organizationId, uid).find((candidate) => candidate.id === labelId);
  if (!label || typeof label.name !== "string") fail("not-found", `No channel with id ${labelId}`);
  return label;
}

export function getConnectedUsers(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  const byEmail = new Map(
    membersWithProfiles(organizationId)
      .filter((member) => member.email)
      .map((member) => [member.email!.toLowerCase(), member.uid]),
  );
  return slackUsersOf(organizationId).map((user) => {
    const internalUID = user.email ? byEmail.get(user.email.toLowerCase()) : undefined;
    return {
      remoteUserId: user.remoteUserId,
      remoteUserName: user.name,
      remoteUserEmail: user.email ?? "",
      ...(internalUID ? { internalUID } : {}),
      metadata: { image_192: user.image ?? "" },
    };
  });
}

// Every member sees the installation; only an owner gets the address that installs or replaces it.
export function generateState(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  const role = requireMember(organizationId, caller.uid);
  const installation = installationOf(organizationId);
  const shown = installation
    ? { installation: { id: installation.id, selectedMembersIds: installation.selectedMembersIds } }
    : {};
  if (role !== "owner") return shown;
  const state = createState(
    {
      provider: "slack",
      organizationId,
      uid: caller.uid,
      returnOrigin: returnOriginOf(caller.origin, settings.integrations.returnOrigins, settings.integrations.webAppUrl),
    },
    settings.integrations.stateLifetimeSeconds,
  );
  const address = new URL(remoteAddress(settings.slack.authorizeUrl));
  address.searchParams.set("client_id", settings.slack.clientId);
  address.searchParams.set("scope", settings.slack.scopes);
  address.searchParams.set("redirect_uri", redirectUri());
  address.searchParams.set("state", state);
  return { state: address.href, ...shown };
}

export function checkSlackConnectedForLabel(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  const labelId = requireString(payload, "labelId");
  requireMember(organizationId, caller.uid);
  const label = visibleLabel(organizationId, labelId, caller.uid);
  return { connected: installationOf(organizationId) !== null && slackChannelOf(organizationId, label.id) !== null };
}

export async function sendStandup(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  requireOwner(organizationId, caller.uid);
  const installation = requireInstallation(organizationId);
  for (const user of installation.selectedMembersIds.filter((id) => id !== SLACKBOT)) {
    await slackApi("chat.postMessage", { channel: user, text: STANDUP_TEXT }, installation.botToken);
  }
  return { success: true };
}

export async function createAppHome(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  const installation = requireInstallation(organizationId);
  const view = JSON.stringify({
    type: "home",
    blocks: [{ type: "section", text: { type: "mrkdwn", text: "Write your daily update here." } }],
  });
  for (const user of installation.selectedMembersIds.filter((id) => id !== SLACKBOT)) {
    await slackApi("views.publish", { user_id: user, view }, installation.botToken);
  }
  return { success: true };
}

// The Slack channel of one of the organization's channels: the one made for it, else a workspace
// channel of that name that no other channel of the organization uses, else a new one. When the
// name is taken, the new channel's name ends in a mark of the channel's id.
async function channelFor(installation: SlackInstallation, label: Label): Promise<string> {
  const organizationId = installation.organizationId;
  const known = slackChannelOf(organizationId, label.id);
  if (known) return known;
  const name = slackChannelName(String(label.name));
  const listed = await slackApi("conversations.list", {}, installation.botToken);
  const channels = (Array.isArray(listed.channels) ? listed.channels : []).filter(isObject);
  const existing = channels.find((channel) => channel.name === name);
  if (existing && typeof existing.id === "string" && !isKnownSlackChannel(organizationId, existing.id)) {
    return existing.id;
  }
  const mark = createHash("sha256").update(label.id).digest("hex").slice(0, 8);
  const wanted = existing ? `${name.slice(0, MAX_SLACK_CHANNEL_NAME_LENGTH - 9)}-${mark}` : name;
  const created = await slackApi("conversations.create", { name: wanted }, installation.botToken);
  const channel = isObject(created.channel) ? created.channel : {};
  if (typeof channel.id !== "string") fail("failed-precondition", "Slack made no channel");
  return channel.id;
}

export async function inviteMembersToChannel(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const selected = requireIdList(payload, "selectedUserIds", true);
  const channelName = optionalString(payload, "channelName");
  if (channelName !== undefined && (channelName.trim() === "" || channelName.length > MAX_SLACK_CHANNEL_NAME_LENGTH)) {
    fail(
      "invalid-argument",
      `channelName must be a non-empty text of at most ${MAX_SLACK_CHANNEL_NAME_LENGTH} characters`,
    );
  }
  const users = selected.filter((id) => id !== SLACKBOT);
  // The daily update goes to the people picked: with nobody, standups would go nowhere.
  if (channelName === undefined && users.length === 0) {
    fail("invalid-argument", "selectedUserIds must name at least one person of the Slack workspace");
  }
  requireMember(organizationId, caller.uid);
  const installation = requireInstallation(organizationId);
  const known = new Set(slackUsersOf(organizationId).map((user) => user.remoteUserId));
  const unknown = selected.find((id) => !known.has(id));
  if (unknown) fail("invalid-argument", `selectedUserIds holds ${unknown}, which is no user of the Slack workspace`);
  if (channelName !== undefined) {
    // Names are unique within the organization without regard to case; only a channel the caller
    // may see is found.
    const wanted = channelName.trim().toLowerCase();
    const label = visibleLabels(organizationId, caller.uid).find(
      (candidate) => typeof candidate.name === "string" && candidate.name.trim().toLowerCase() === wanted,
    );
    if (!label) fail("not-found", `channelName "${channelName}" names no channel of the organization`);
    const channel = await channelFor(installation, label);
    if (users.length > 0)
      await slackApi("conversations.invite", { channel, users: users.join(",") }, installation.botToken);
    inTransaction(() => saveSlackChannel(organizationId, label.id, channel));
  }
  inTransaction(() => setSelectedMembers(organizationId, selected));
  return { success: true };
}

export async function removeSlackIntegration(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const labelId = requireString(payload, "labelId");
  requireOwner(organizationId, caller.uid);
  const installation = requireInstallation(organizationId);
  const label = visibleLabel(organizationId, labelId, caller.uid);
  const channel = slackChannelOf(organizationId, label.id);
  if (channel) await slackApi("conversations.archive", { channel }, installation.botToken);
  inTransaction(() => removeSlackChannel(organizationId, label.id));
  return { success: true };
}

function slackUserOf(member: unknown): SlackUser | null {
  if (!isObject(member) || typeof member.id !== "string" || member.deleted === true) return null;
  const profile = isObject(member.profile) ? member.profile : {};
  const name = typeof member.name === "string" ? member.name : member.id;
  return {
    remoteUserId: member.id.slice(0, 64),
    name: (typeof member.real_name === "string" && member.id !== SLACKBOT ? member.real_name : name).slice(0, 200),
    email: typeof profile.email === "string" ? profile.email.slice(0, 320) : null,
    image: typeof profile.image_192 === "string" && /^https?:\/\//.test(profile.image_192) ? profile.image_192 : null,
  };
}

// The install's second half, in the browser: exchange the code, read the users, store the
// installation. Every failure sends the browser back with `error`.
async function completeInstall(
  request: Request,
): Promise<{ organizationId: string | null; origin: string; error?: string }> {
  const text = (name: string) => (typeof request.query[name] === "string" ? (request.query[name] as string) : "");
  const binding = takeState(text("state"), "slack");
  const fallback = returnOriginOf(undefined, [], settings.integrations.webAppUrl);
  if (!binding) return { organizationId: null, origin: fallback, error: "invalid_state" };
  const back = { organizationId: binding.organizationId, origin: binding.returnOrigin };
  const role = roleOf(binding.organizationId, binding.uid);
  if (!role) return { ...back, error: "not_a_member" };
  // Installing or replacing the workspace is for owners, like removing it.
  if (role !== "owner") return { ...back, error: "not_an_owner" };
  if (text("error")) return { ...back, error: "access_denied" };
  try {
    const access = await slackApi("oauth.v2.access", {
      client_id: settings.slack.clientId,
      client_secret: settings.slack.clientSecret,
      code: text("code"),
      redirect_uri: redirectUri(),
    });
    const botToken = typeof access.access_token === "string" ? access.access_token : "";
    const team = isObject(access.team) && typeof access.team.id === "string" ? access.team.id : "";
    if (!botToken || !team) return { ...back, error: "invalid_install" };
    const listed = await slackApi("users.list", {}, botToken);
    const users = (Array.isArray(listed.members) ? listed.members : []).map(slackUserOf).filter((u) => u !== null);
    inTransaction(() => {
      saveInstallation(
        { id: newId(), organizationId: binding.organizationId, teamId: team, botToken, selectedMembersIds: [] },
        binding.uid,
      );
      saveSlackUsers(binding.organizationId, users as SlackUser[]);
      addIntegration(binding.organizationId, "slack");
    });
    return back;
  } catch (error) {
    console.error(`Slack install failed: ${(error as Error).message}`);
    return { ...back, error: "install_failed" };
  }
}

export async function slackRedirectHandler(request: Request, response: Response): Promise<void> {
  const { organizationId, origin, error } = await completeInstall(request);
  const page = new URL(
    organizationId ? `/${encodeURIComponent(organizationId)}/app/admin/slack` : "/app/admin/slack",
    origin,
  );
  if (error) page.searchParams.set("error", error);
  response.redirect(302, page.href);
}
