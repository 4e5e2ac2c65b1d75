// Jira Cloud's stand-in: the OAuth 2.0 (3LO) authorize redirect and code exchange, the sites a grant
// reaches, and the issues of each site with their transitions and delete permission. Each
// authorization makes a new Jira account with two sites of three issues each, so that tests do not
// meet; the third issue of a site may not be deleted by the account.
//   GET    /jira/authorize?client_id&redirect_uri&state&response_type=code  -> 302 redirect_uri?code&state
//          (the app's registered callback only: the service's jiraRedirect; anything else gets 400)
//   POST   /jira/oauth/token                                 {grant_type, client_id, client_secret, code, redirect_uri}
//          (a code once, within ten minutes, with the redirect_uri it was issued for)
//   GET    /jira/oauth/token/accessible-resources            Bearer access token
//   GET    /jira/ex/jira/{cloudId}/rest/api/3/search         issues of the site
//   GET    /jira/ex/jira/{cloudId}/rest/api/3/issue/{key}
//   DELETE /jira/ex/jira/{cloudId}/rest/api/3/issue/{key}
//   GET    /jira/ex/jira/{cloudId}/rest/api/3/issue/{key}/transitions
//   POST   /jira/ex/jira/{cloudId}/rest/api/3/issue/{key}/transitions   {transition: {id}}
//   GET    /jira/ex/jira/{cloudId}/rest/api/3/mypermissions?issueKey&permissions=DELETE_ISSUES
//   GET    /jira/_site/{cloudId}   a site with its issues, without a token (tests only)
import { randomBytes, randomUUID } from "node:crypto";

const STATUSES = {
  11: { id: "11", name: "To Do", statusCategory: { key: "new", name: "To Do" } },
  21: { id: "21", name: "In Progress", statusCategory: { key: "indeterminate", name: "In Progress" } },
  31: { id: "31", name: "Done", statusCategory: { key: "done", name: "Done" } },
};

const SITES = [
  { name: "Harbour Engineering", project: "HAR" },
  { name: "Harbour Support", project: "SUP" },
];

const ISSUES = [
  { summary: "Fix the login redirect", status: "11" },
  { summary: "Review the release notes", status: "21" },
  { summary: "Archive the old board", status: "11", protected: true },
];

const token = (prefix) => `${prefix}-${randomBytes(16).toString("hex")}`;

function json(body, status = 200) {
  return { status, headers: { "Content-Type": "application/json" }, body };
}

const noContent = () => ({ status: 204, body: "" });

function parseJson(body) {
  try {
    return JSON.parse(body.toString("utf8") || "{}");
  } catch {
    return null;
  }
}

function issueView(site, issue) {
  return {
    id: issue.id,
    key: issue.key,
    self: `https://stand-in.atlassian.test/ex/jira/${site.id}/rest/api/3/issue/${issue.id}`,
    fields: { summary: issue.summary, status: STATUSES[issue.status], project: { key: site.project } },
  };
}

const CODE_LIFETIME_MS = 10 * 60 * 1000;

export function create({ settings }) {
  const clientId = settings.jira?.clientId;
  const clientSecret = settings.jira?.clientSecret;
  // The callback address registered for the app, as with the real console: one fixed address.
  const registeredCallback = `http://${settings.host}:${settings.ports.functions}/${settings.projectId}/${settings.region}/jiraRedirect`;
  const codes = new Map(); // code -> { accountId, redirectUri, state, expiresAt }
  const accessTokens = new Map(); // access token -> account id
  const sites = new Map(); // cloud id -> site

  function newAccount() {
    const accountId = randomUUID();
    for (const { name, project } of SITES) {
      const site = { id: randomUUID(), name, project, accountId, issues: [] };
      ISSUES.forEach((issue, index) => {
        site.issues.push({ ...issue, id: String(10000 + index), key: `${project}-${index + 1}` });
      });
      sites.set(site.id, site);
    }
    return accountId;
  }

  function authorize(url) {
    const redirectUri = url.searchParams.get("redirect_uri");
    const state = url.searchParams.get("state");
    if (url.searchParams.get("client_id") !== clientId) return { status: 400, body: "invalid client" };
    // Never a redirect to an address the app did not register.
    if (redirectUri !== registeredCallback) return { status: 400, body: "redirect_uri is not a registered callback" };
    if (!state || url.searchParams.get("response_type") !== "code") return { status: 400, body: "invalid request" };
    const code = token("code");
    codes.set(code, { accountId: newAccount(), redirectUri, state, expiresAt: Date.now() + CODE_LIFETIME_MS });
    const back = new URL(redirectUri);
    back.searchParams.set("code", code);
    back.searchParams.set("state", state);
    return { status: 302, headers: { Location: back.href }, body: "" };
  }

  function exchange(body) {
    const args = parseJson(body) ?? {};
    if (args.client_id !== clientId || args.client_secret !== clientSecret) {
      return json({ error: "access_denied", error_description: "Unauthorized" }, 401);
    }
    const grant = codes.get(args.code);
    if (grant && grant.expiresAt < Date.now()) codes.delete(args.code);
    if (
      args.grant_type !== "authorization_code" ||
      !grant ||
      grant.expiresAt < Date.now() ||
      grant.redirectUri !== args.redirect_uri
    ) {
      return json({ error: "invalid_grant", error_description: "Invalid authorization code" }, 403);
    }
    codes.delete(args.code);
    const access = token("access");
    accessTokens.set(access, grant.accountId);
    return json({
      access_token: access,
      refresh_token: token("refresh"),
      expires_in: 3600,
      token_type: "Bearer",
      scope: "read:jira-work write:jira-work offline_access",
    });
  }

  const accountOf = (request) => accessTokens.get((request.headers.authorization ?? "").replace(/^Bearer /, ""));

  function resources(accountId) {
    return json(
      [...sites.values()]
        .filter((site) => site.accountId === accountId)
        .map((site) => ({
          id: site.id,
          name: site.name,
          url: `https://${site.project.toLowerCase()}.atlassian.test`,
          scopes: ["read:jira-work", "write:jira-work"],
          avatarUrl: "",
        })),
    );
  }

  function siteApi(request, site, rest, url, body) {
    if (rest === "/search" && request.method === "GET") {
      const issues = site.issues.map((issue) => issueView(site, issue));
      return json({ startAt: 0, maxResults: issues.length, total: issues.length, issues });
    }
    if (rest === "/mypermissions" && request.method === "GET") {
      const issue = site.issues.find((candidate) => candidate.key === url.searchParams.get("issueKey"));
      if (!issue) return json({ errorMessages: ["Issue does not exist"] }, 404);
      return json({ permissions: { DELETE_ISSUES: { key: "DELETE_ISSUES", havePermission: !issue.protected } } });
    }
    const match = rest.match(/^\/issue\/([A-Z]+-\d+|\d+)(\/transitions)?$/);
    const issue = match && site.issues.find((candidate) => candidate.key === match[1] || candidate.id === match[1]);
    if (!issue) return json({ errorMessages: ["Issue does not exist or you do not have permission to see it."] }, 404);
    if (match[2]) {
      if (request.method === "GET") {
        return json({ transitions: Object.values(STATUSES).map((to) => ({ id: to.id, name: to.name, to })) });
      }
      const id = parseJson(body)?.transition?.id;
      if (request.method !== "POST" || !STATUSES[id]) return json({ errorMessages: ["Transition is not valid"] }, 400);
      issue.status = String(id);
      return noContent();
    }
    if (request.method === "GET") return json(issueView(site, issue));
    if (request.method === "DELETE") {
      if (issue.protected) return json({ errorMessages: ["You do not have permission to delete issues."] }, 403);
      site.issues = site.issues.filter((other) => other !== issue);
      return noContent();
    }
    return json({ errorMessages: ["Method not allowed"] }, 405);
  }

  return {
    prefix: "/jira",
    async handle(request, url, body) {
      const path = url.pathname.slice("/jira".length);
      if (path === "/authorize" && request.method === "GET") return authorize(url);
      if (path === "/oauth/token" && request.method === "POST") return exchange(body);
      const peek = path.match(/^\/_site\/([0-9a-f-]{36})$/);
      if (peek && request.method === "GET") {
        const site = sites.get(peek[1]);
        return site ? json({ ...site, issues: site.issues.map((issue) => issueView(site, issue)) }) : json({}, 404);
      }
      const accountId = accountOf(request);
      if (!accountId) return json({ code: 401, message: "Unauthorized" }, 401);
      if (path === "/oauth/token/accessible-resources" && request.method === "GET") return resources(accountId);
      const match = path.match(/^\/ex\/jira\/([0-9a-f-]{36})\/rest\/api\/3(\/.*)$/);
      const site = match && sites.get(match[1]);
      if (!site || site.accountId !== accountId) return json({ errorMessages: ["Site not found"] }, 404);
      return siteApi(request, site, match[2], url, body);
    },
  };
}
