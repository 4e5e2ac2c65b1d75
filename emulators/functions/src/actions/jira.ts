// `JiraCloudFunction`. A member connects the organization to Jira with a grant of their own:
// "authorize-address" gives the Jira sign-in address with a one-use state bound to the organization
// and the caller. Jira sends the browser to this service's `jiraRedirect`, which binds the code to
// the state it came back with and sends the browser on to the callback page, whose "exchange-code"
// must bring both. Choosing a site imports its issues as tasks; status changes and deletions of
// those tasks go back to Jira.
import { createHash } from "node:crypto";
import type { Request } from "firebase-functions/v2/https";
import type { Response } from "express";
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { Payload, requireString, requireObject, isObject } from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { bindCode, createState, peekState, takeBoundState } from "../store/integration-states";
import {
  JiraGrant,
  JiraResource,
  connectionOf,
  deleteGrant,
  grantOf,
  hasGrants,
  isLinked,
  issueLinkOf,
  linkIssue,
  saveGrant,
  setCloudId,
  unlinkIssue,
} from "../store/jira";
import { addIntegration, removeIntegration } from "../store/slack";
import { StoredWidget, findWidget, isVisibleTo, saveWidget } from "../store/widgets";
import { pushIndexChanges } from "../search_sync";
import { remoteAddress, settings } from "../settings";
import { now } from "../time";
import { TASK_STATUS_IDS } from "./task_status";
import { isAssignee } from "./task-rights";
import { remoteRequest, returnOriginOf } from "./remote";

const MAX_CODE_LENGTH = 2048;
const MAX_IMPORTED_ISSUES = 200;

// The app's statuses and Jira's status categories, both ways.
const CATEGORY_OF_STATUS: Record<string, string> = {
  BACKLOG: "new",
  TODO: "new",
  IN_PROGRESS: "indeterminate",
  IN_REVIEW: "indeterminate",
  COMPLETED: "done",
  CANCELED: "done",
};
const STATUS_OF_CATEGORY: Record<string, { id: string; category: string }> = {
  new: { id: "TODO", category: "active" },
  indeterminate: { id: "IN_PROGRESS", category: "active" },
  done: { id: "COMPLETED", category: "completed" },
};

const siteBase = (cloudId: string) =>
  `${remoteAddress(settings.jira.apiBase)}/ex/jira/${encodeURIComponent(cloudId)}/rest/api/3`;

async function jiraApi(grant: JiraGrant, what: string, path: string, init: { method?: string; body?: unknown } = {}) {
  return remoteRequest(`Jira (${what})`, `${siteBase(grant.cloudId!)}${path}`, {
    method: init.method ?? "GET",
    headers: {
      Authorization: `Bearer ${grant.accessToken}`,
      Accept: "application/json",
      ...(init.body === undefined ? {} : { "Content-Type": "application/json" }),
    },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
}

// Where Jira sends the code: this service's own redirect function, from the settings alone (the
// address registered with Jira), never from the calling page.
function redirectUri(): string {
  return `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}/jiraRedirect`;
}

const codeHashOf = (code: string) => createHash("sha256").update(code).digest("hex");

export function authorizeAddress(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  const returnOrigin = returnOriginOf(
    caller.origin,
    settings.integrations.returnOrigins,
    settings.integrations.webAppUrl,
  );
  const state = createState(
    { provider: "jira", organizationId, uid: caller.uid, returnOrigin },
    settings.integrations.stateLifetimeSeconds,
  );
  const address = new URL(remoteAddress(settings.jira.authorizeUrl));
  address.searchParams.set("audience", "api.atlassian.com");
  address.searchParams.set("client_id", settings.jira.clientId);
  address.searchParams.set("scope", settings.jira.scopes);
  address.searchParams.set("redirect_uri", redirectUri());
  address.searchParams.set("state", state);
  address.searchParams.set("response_type", "code");
  address.searchParams.set("prompt", "consent");
  return { success: true, url: address.href };
}

function resourcesOf(body: unknown): JiraResource[] {
  if (!Array.isArray(body)) fail("failed-precondition", "Jira listed no sites");
  return body
    .filter((entry) => isObject(entry) && typeof entry.id === "string" && typeof entry.name === "string")
    .map((entry) => ({ id: String(entry.id).slice(0, 64), name: String(entry.name).slice(0, 200) }));
}

export async function exchangeCode(payload: Payload, caller: Caller): Promise<unknown> {
  const code = requireString(payload, "code");
  const organizationId = requireString(payload, "organizationId");
  const state = requireString(payload, "state");
  if (code.length > MAX_CODE_LENGTH) fail("invalid-argument", `code may be at most ${MAX_CODE_LENGTH} characters long`);
  requireMember(organizationId, caller.uid);
  // A state of someone else's sign-in, or for another organization, links nothing and stays theirs;
  // a code that came back with another state links nothing either.
  const binding = peekState(state, "jira");
  if (!binding || binding.organizationId !== organizationId || binding.uid !== caller.uid) {
    fail("permission-denied", "This Jira sign-in was not started by you for this organization");
  }
  const codeHash = codeHashOf(code);
  if (binding.codeHash !== codeHash) fail("permission-denied", "This Jira code did not come back with this sign-in");
  if (!takeBoundState(state, "jira", codeHash)) fail("permission-denied", "This Jira sign-in was used already");
  const token = await remoteRequest("Jira (token)", remoteAddress(settings.jira.tokenUrl), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      grant_type: "authorization_code",
      client_id: settings.jira.clientId,
      client_secret: settings.jira.clientSecret,
      code,
      redirect_uri: redirectUri(),
    }),
  });
  const tokens = isObject(token.body) ? token.body : {};
  if (token.status !== 200 || typeof tokens.access_token !== "string") {
    fail("failed-precondition", "Jira refused the sign-in code");
  }
  const listed = await remoteRequest(
    "Jira (sites)",
    `${remoteAddress(settings.jira.apiBase)}/oauth/token/accessible-resources`,
    { headers: { Authorization: `Bearer ${tokens.access_token}`, Accept: "application/json" } },
  );
  const resources = resourcesOf(listed.body);
  const grant: JiraGrant = {
    organizationId,
    uid: caller.uid,
    accessToken: tokens.access_token,
    resources,
    cloudId: null,
  };
  inTransaction(() => {
    saveGrant(grant, typeof tokens.refresh_token === "string" ? tokens.refresh_token : null);
    addIntegration(organizationId, "jira");
  });
  return { success: true, accessibleResources: resources };
}

function taskOfIssue(issue: Record<string, unknown>, organizationId: string, uid: string): StoredWidget {
  const fields = isObject(issue.fields) ? issue.fields : {};
  const status = isObject(fields.status) && isObject(fields.status.statusCategory) ? fields.status.statusCategory : {};
  const value = STATUS_OF_CATEGORY[String(status.key)] ?? STATUS_OF_CATEGORY.new;
  const at = now();
  const updatedAt = new Date().toISOString();
  return {
    id: newId(),
    organizationId,
    ownerId: uid,
    dailyType: "task",
    permissions: "organization",
    labelId: null,
    createdAt: at,
    updatedAt: at,
    record: {
      title: `${String(issue.key)} ${typeof fields.summary === "string" ? fields.summary.slice(0, 500) : ""}`.trim(),
      integrationSource: "jira",
      contentAsJsonString: JSON.stringify({ type: "doc", content: [] }),
      contentAsString: "",
      attributes: { daily: { type: "task" } },
      // Assigned to the member who imported it, as a task made in the app is to its author, so that
      // it is among their tasks.
      properties: {
        WORK: {
          status: { value, updatedAt, lastUpdateBy: uid, lastUpdateType: "schema_property" },
          assignee: { value: [uid], updatedAt, lastUpdateBy: uid },
        },
      },
      source: "daily",
      commentsCount: 0,
    },
  };
}

// The chosen site's issues become tasks of the caller, assigned to him, once each.
async function importIssues(grant: JiraGrant): Promise<string[]> {
  const reply = await jiraApi(grant, "issues", `/search?maxResults=${MAX_IMPORTED_ISSUES}`);
  const issues = isObject(reply.body) && Array.isArray(reply.body.issues) ? reply.body.issues : [];
  const created: string[] = [];
  inTransaction(() => {
    for (const issue of issues.slice(0, MAX_IMPORTED_ISSUES)) {
      if (!isObject(issue) || typeof issue.key !== "string" || !/^[A-Z][A-Z0-9_]*-\d+$/.test(issue.key)) continue;
      if (isLinked(grant.organizationId, grant.cloudId!, issue.key)) continue;
      const task = taskOfIssue(issue, grant.organizationId, grant.uid);
      saveWidget(task);
      linkIssue({
        widgetId: task.id,
        organizationId: grant.organizationId,
        cloudId: grant.cloudId!,
        issueKey: issue.key,
      });
      created.push(task.id);
    }
  });
  return created;
}

export async function updateCloudId(payload: Payload, caller: Caller): Promise<unknown> {
  const cloudId = requireString(payload, "cloudId");
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  const grant = grantOf(organizationId, caller.uid);
  if (!grant) fail("failed-precondition", "Connect Jira first");
  if (!grant.resources.some((resource) => resource.id === cloudId)) {
    fail("invalid-argument", "cloudId must be one of the sites your Jira sign-in reaches");
  }
  inTransaction(() => setCloudId(organizationId, caller.uid, cloudId));
  const created = await importIssues({ ...grant, cloudId });
  if (created.length > 0) await pushIndexChanges();
  return { success: true };
}

export function checkAccess(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  return { success: true, valid: connectionOf(organizationId, caller.uid) !== null };
}

// Sign-out forgets the caller's own grant only; the organization keeps the others' connection.
export function deleteAccess(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  inTransaction(() => {
    deleteGrant(organizationId, caller.uid);
    if (!hasGrants(organizationId)) removeIntegration(organizationId, "jira");
  });
  return { success: true };
}

function linkedTask(organizationId: string, widgetId: string, uid: string) {
  const link = issueLinkOf(widgetId);
  if (!link || link.organizationId !== organizationId) fail("not-found", `No Jira task with id ${widgetId}`);
  const stored = findWidget(widgetId);
  if (stored && !isVisibleTo(stored, uid)) fail("not-found", `No Jira task with id ${widgetId}`);
  const grant = connectionOf(organizationId, uid);
  if (!grant) fail("failed-precondition", "The organization is not connected to Jira");
  return { link, stored, grant: { ...grant, cloudId: link.cloudId } };
}

async function jiraAllowsDelete(grant: JiraGrant, issueKey: string): Promise<boolean> {
  const reply = await jiraApi(
    grant,
    "permissions",
    `/mypermissions?issueKey=${encodeURIComponent(issueKey)}&permissions=DELETE_ISSUES`,
  );
  const permissions = isObject(reply.body) && isObject(reply.body.permissions) ? reply.body.permissions : {};
  return isObject(permissions.DELETE_ISSUES) && permissions.DELETE_ISSUES.havePermission === true;
}

export async function checkCanDeleteJiraTask(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const widgetId = requireString(payload, "widgetId");
  requireMember(organizationId, caller.uid);
  const { link, grant } = linkedTask(organizationId, widgetId, caller.uid);
  return { success: true, canDelete: await jiraAllowsDelete(grant, link.issueKey) };
}

// Removing tasks on the service: one mirrored from an issue that Jira does not let the user delete stays.
export async function requireJiraDeletable(ids: readonly string[], uid: string): Promise<void> {
  for (const id of ids) {
    const link = issueLinkOf(id);
    const grant = link && connectionOf(link.organizationId, uid);
    if (!link || !grant) continue;
    if (!(await jiraAllowsDelete({ ...grant, cloudId: link.cloudId }, link.issueKey))) {
      fail("permission-denied", "Jira does not let you delete this task");
    }
  }
}

export async function deleteJiraTask(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const widgetId = requireString(payload, "widgetId");
  requireMember(organizationId, caller.uid);
  const { link, stored, grant } = linkedTask(organizationId, widgetId, caller.uid);
  // The client removes the task first; while it is still there only its author may delete the issue.
  if (stored && stored.ownerId !== caller.uid) fail("permission-denied", "Only the author may delete this task");
  const reply = await jiraApi(grant, "delete", `/issue/${encodeURIComponent(link.issueKey)}`, { method: "DELETE" });
  if (reply.status !== 204) return { success: false };
  inTransaction(() => unlinkIssue(widgetId));
  return { success: true };
}

function statusIdOf(widget: Record<string, unknown>): string {
  const properties = isObject(widget.properties) ? widget.properties : {};
  const work = isObject(properties.WORK) ? properties.WORK : {};
  const status = isObject(work.status) ? work.status.value : undefined;
  const id = isObject(status) ? status.id : status;
  if (typeof id !== "string" || !TASK_STATUS_IDS.includes(id)) {
    fail("invalid-argument", `widget.properties.WORK.status.value.id must be one of ${TASK_STATUS_IDS.join(", ")}`);
  }
  return id;
}

export async function updateJiraTask(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const widget = requireObject(payload, "widget");
  const widgetId = requireString(widget, "id", "widget.id");
  const statusId = statusIdOf(widget);
  requireMember(organizationId, caller.uid);
  const { link, stored, grant } = linkedTask(organizationId, widgetId, caller.uid);
  if (!stored || (stored.ownerId !== caller.uid && !isAssignee(stored, caller.uid))) {
    fail("permission-denied", "Only the author or an assignee may change this task");
  }
  const issuePath = `/issue/${encodeURIComponent(link.issueKey)}`;
  const listed = await jiraApi(grant, "transitions", `${issuePath}/transitions`);
  const transitions = isObject(listed.body) && Array.isArray(listed.body.transitions) ? listed.body.transitions : [];
  const wanted = CATEGORY_OF_STATUS[statusId];
  const transition = transitions.find(
    (t) => isObject(t) && isObject(t.to) && isObject(t.to.statusCategory) && t.to.statusCategory.key === wanted,
  );
  if (!isObject(transition)) return { success: false, updatedStatus: null, updatedTask: null };
  const moved = await jiraApi(grant, "transition", `${issuePath}/transitions`, {
    method: "POST",
    body: { transition: { id: transition.id } },
  });
  if (moved.status !== 204) return { success: false, updatedStatus: null, updatedTask: null };
  const issue = await jiraApi(grant, "issue", issuePath);
  const fields = isObject(issue.body) && isObject(issue.body.fields) ? issue.body.fields : {};
  const status = isObject(fields.status) && typeof fields.status.name === "string" ? fields.status.name : null;
  return {
    success: true,
    updatedStatus: status,
    updatedTask: { key: link.issueKey, summary: typeof fields.summary === "string" ? fields.summary : "", status },
  };
}

// Jira's redirect, in the browser: the code is bound to the state it came back with, then the
// browser goes on to the callback page of the origin the sign-in started from.
export function jiraRedirectHandler(request: Request, response: Response): void {
  const text = (name: string) => (typeof request.query[name] === "string" ? (request.query[name] as string) : "");
  const state = text("state");
  const code = text("code");
  const binding = state.length <= 64 ? peekState(state, "jira") : null;
  const origin = binding?.returnOrigin ?? returnOriginOf(undefined, [], settings.integrations.webAppUrl);
  const page = new URL("/jira/oauth/callback", origin);
  if (!binding) page.searchParams.set("error", "invalid_state");
  else if (text("error")) page.searchParams.set("error", "access_denied");
  else if (code === "" || code.length > MAX_CODE_LENGTH || !bindCode(state, "jira", codeHashOf(code))) {
    page.searchParams.set("error", "invalid_state");
  } else {
    page.searchParams.set("code", code);
    page.searchParams.set("state", state);
  }
  response.redirect(302, page.href);
}
