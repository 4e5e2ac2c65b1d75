// The Microsoft identity platform and Graph as the browser sign-in library and the page reach them:
// an authority (OpenID configuration, authorize with a one-field account page, token with PKCE and
// refresh) under /microsoft/login/<tenant>, and Graph's To Do lists and calendars under
// /microsoft/graph/v1.0. Every account gets the same small calendar and To Do lists; tokens live in
// this process's memory only, so a restart signs everyone out.
import { createHash, createHmac, randomBytes } from "node:crypto";

const CODE_LIFETIME_MS = 10 * 60 * 1000;
const ACCESS_LIFETIME_S = 3600;
const MAX_ENTRIES = 10_000;

const base64url = (buffer) => Buffer.from(buffer).toString("base64url");

// The account's object id: stable for one e-mail address, shaped as Graph's ids are.
function objectId(email) {
  const hex = createHash("sha256").update(email.toLowerCase()).digest("hex");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-4${hex.slice(13, 16)}-a${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);

// Bounded maps: an entry older than its lifetime is refused, and the oldest go first when full.
function store() {
  const entries = new Map();
  return {
    put(key, value) {
      if (entries.size >= MAX_ENTRIES) entries.delete(entries.keys().next().value);
      entries.set(key, value);
    },
    take(key) {
      const value = entries.get(key);
      entries.delete(key);
      return value;
    },
    get: (key) => entries.get(key),
  };
}

function oauthError(status, error, description) {
  return { status, body: { error, error_description: description, error_codes: [status === 401 ? 7000215 : 9002313] } };
}

function graphError(status, code, message) {
  return { status, body: { error: { code, message } } };
}

// Graph's wall-clock texts: the time in UTC without an offset, seven fraction digits.
const graphTime = (date) =>
  date
    .toISOString()
    .replace("Z", "")
    .replace(/\.(\d{3})$/, ".$10000");

// One day's events of the default calendar, the hours in UTC.
const DAY_EVENTS = [
  { key: "standup", subject: "Team stand-up", from: [9, 0], to: [9, 30] },
  { key: "planning", subject: "Planning <b>Q1</b> & budget", from: [14, 0], to: [15, 0] },
  { key: "focus", subject: "Focus day", allDay: true },
];

function eventsIn(calendarId, start, end, webBase) {
  if (calendarId !== "calendar-default") return [];
  const events = [];
  const day = new Date(Date.UTC(start.getUTCFullYear(), start.getUTCMonth(), start.getUTCDate()));
  for (let n = 0; day < end && n < 62; n += 1, day.setUTCDate(day.getUTCDate() + 1)) {
    for (const event of DAY_EVENTS) {
      const from = new Date(day);
      const to = new Date(day);
      if (event.allDay) to.setUTCDate(to.getUTCDate() + 1);
      else {
        from.setUTCHours(event.from[0], event.from[1]);
        to.setUTCHours(event.to[0], event.to[1]);
      }
      if (!(from < end && to > start)) continue;
      const id = `${event.key}-${day.toISOString().slice(0, 10)}`;
      events.push({
        id,
        subject: event.subject,
        isAllDay: Boolean(event.allDay),
        start: { dateTime: graphTime(from), timeZone: "UTC" },
        end: { dateTime: graphTime(to), timeZone: "UTC" },
        webLink: `${webBase}/calendar/item/${encodeURIComponent(id)}`,
      });
    }
  }
  return events;
}

const TODO_LISTS = [
  { id: "list-tasks", displayName: "Tasks", wellknownListName: "defaultList", isOwner: true, isShared: false },
  { id: "list-errands", displayName: "Errands", wellknownListName: "none", isOwner: true, isShared: false },
];

const TODO_TASKS = {
  "list-tasks": [
    { id: "task-1", title: "Send the <i>quarterly</i> report", status: "notStarted", importance: "high" },
    { id: "task-2", title: "Review the onboarding notes", status: "inProgress", importance: "normal" },
  ],
  "list-errands": [{ id: "task-3", title: "Book the meeting room", status: "notStarted", importance: "low" }],
};

export function create({ settings }) {
  const microsoft = settings.microsoft ?? {};
  const clientId = microsoft.clientId;
  const tenantId = microsoft.tenantId;
  const redirectUris = new Set(microsoft.redirectUris ?? []);
  const tlsBase = `https://${settings.host}:${settings.ports.remotesTls}/microsoft`;
  const authority = `${tlsBase}/login/${tenantId}`;
  const graphBase = `${tlsBase}/graph`;
  // Signs the id tokens; a fresh secret each start, as nothing but this process checks them.
  const secret = randomBytes(32);
  const codes = store();
  const refreshTokens = store();
  const accessTokens = store();

  function jwt(claims) {
    const head = base64url(JSON.stringify({ typ: "JWT", alg: "HS256", kid: "local" }));
    const body = base64url(JSON.stringify(claims));
    const signature = createHmac("sha256", secret).update(`${head}.${body}`).digest("base64url");
    return `${head}.${body}.${signature}`;
  }

  function issueTokens({ email, scope, nonce }) {
    const now = Math.floor(Date.now() / 1000);
    const oid = objectId(email);
    const accessToken = base64url(randomBytes(32));
    const refreshToken = base64url(randomBytes(32));
    accessTokens.put(accessToken, { email, expires: Date.now() + ACCESS_LIFETIME_S * 1000 });
    refreshTokens.put(refreshToken, { email, scope });
    const idToken = jwt({
      ver: "2.0",
      iss: `${authority}/v2.0`,
      aud: clientId,
      tid: tenantId,
      oid,
      sub: base64url(createHash("sha256").update(`${oid}:${clientId}`).digest()).slice(0, 43),
      preferred_username: email,
      name: email.split("@")[0],
      ...(nonce ? { nonce } : {}),
      iat: now,
      nbf: now,
      exp: now + ACCESS_LIFETIME_S,
    });
    return {
      token_type: "Bearer",
      scope,
      expires_in: ACCESS_LIFETIME_S,
      ext_expires_in: ACCESS_LIFETIME_S,
      access_token: accessToken,
      refresh_token: refreshToken,
      id_token: idToken,
      client_info: base64url(JSON.stringify({ uid: oid, utid: tenantId })),
    };
  }

  function openIdConfiguration() {
    return {
      issuer: `${authority}/v2.0`,
      authorization_endpoint: `${authority}/oauth2/v2.0/authorize`,
      token_endpoint: `${authority}/oauth2/v2.0/token`,
      end_session_endpoint: `${authority}/oauth2/v2.0/logout`,
      jwks_uri: `${authority}/discovery/v2.0/keys`,
      response_modes_supported: ["query", "fragment"],
      response_types_supported: ["code"],
      scopes_supported: ["openid", "profile", "email", "offline_access"],
      subject_types_supported: ["pairwise"],
      id_token_signing_alg_values_supported: ["HS256"],
      code_challenge_methods_supported: ["S256"],
      tenant_region_scope: "EU",
      cloud_instance_name: "local",
    };
  }

  // The redirect back to the application, with the reply in the fragment or the query.
  function redirect(query, reply) {
    const target = new URL(query.get("redirect_uri"));
    const params = new URLSearchParams({ ...reply, ...(query.get("state") ? { state: query.get("state") } : {}) });
    if (query.get("response_mode") === "query") target.search = params.toString();
    else target.hash = params.toString();
    return { status: 302, headers: { Location: target.toString() }, body: "" };
  }

  function accountPage(query) {
    const hidden = [...query.entries()]
      .filter(([name]) => name !== "login_email")
      .map(([name, value]) => `<input type="hidden" name="${escapeHtml(name)}" value="${escapeHtml(value)}">`)
      .join("");
    const hint = query.get("login_hint") ?? "";
    const html = `<!doctype html><html><head><meta charset="utf-8"><title>Sign in to your account</title>
<style>body{font:16px system-ui;margin:3rem auto;max-width:22rem}input,button{font:inherit;padding:.5rem;width:100%;box-sizing:border-box;margin:.25rem 0}</style>
</head><body><h1>Sign in</h1><p>Local stand-in of the Microsoft sign-in.</p>
<form method="get" action="authorize">${hidden}
<label>Email <input name="login_email" type="email" required value="${escapeHtml(hint)}" data-testid="ms-login-email"></label>
<button type="submit" data-testid="ms-login-next">Next</button></form></body></html>`;
    return {
      status: 200,
      headers: {
        "Content-Type": "text/html; charset=utf-8",
        "Content-Security-Policy": "default-src 'none'; style-src 'unsafe-inline'",
      },
      body: html,
    };
  }

  function authorize(query) {
    if (query.get("client_id") !== clientId)
      return oauthError(400, "unauthorized_client", "AADSTS700016: unknown client_id");
    const redirectUri = query.get("redirect_uri") ?? "";
    // An address that is not registered never receives a code (nor an error: that would be an open redirect).
    if (!redirectUris.has(redirectUri))
      return oauthError(400, "invalid_request", "AADSTS50011: redirect_uri is not registered");
    if (query.get("response_type") !== "code") return redirect(query, { error: "unsupported_response_type" });
    const challenge = query.get("code_challenge");
    if (!challenge || query.get("code_challenge_method") !== "S256") {
      return redirect(query, { error: "invalid_request", error_description: "AADSTS9002325: PKCE is required" });
    }
    if (query.get("prompt") === "none") {
      return redirect(query, { error: "login_required", error_description: "AADSTS50058: no signed-in session" });
    }
    const email = (query.get("login_email") ?? "").trim();
    if (!email) return accountPage(query);
    if (email.length > 254 || !/^[^\s@]+@[^\s@]+$/.test(email)) return accountPage(query);
    const code = base64url(randomBytes(32));
    codes.put(code, {
      email,
      clientId,
      redirectUri,
      challenge,
      scope: query.get("scope") ?? "",
      nonce: query.get("nonce") ?? "",
      expires: Date.now() + CODE_LIFETIME_MS,
    });
    const oid = objectId(email);
    return redirect(query, { code, client_info: base64url(JSON.stringify({ uid: oid, utid: tenantId })) });
  }

  function token(body) {
    const form = new URLSearchParams(body.toString("utf8"));
    if (form.get("client_id") !== clientId)
      return oauthError(400, "unauthorized_client", "AADSTS700016: unknown client_id");
    const grant = form.get("grant_type");
    if (grant === "authorization_code") {
      const issued = codes.take(form.get("code") ?? "");
      if (!issued || issued.expires < Date.now())
        return oauthError(400, "invalid_grant", "AADSTS70008: the code has expired or was used");
      if (issued.redirectUri !== form.get("redirect_uri"))
        return oauthError(400, "invalid_grant", "AADSTS50148: redirect_uri differs");
      const verifier = form.get("code_verifier") ?? "";
      const challenge = base64url(createHash("sha256").update(verifier).digest());
      if (!verifier || challenge !== issued.challenge) {
        return oauthError(400, "invalid_grant", "AADSTS501481: the code_verifier does not match the code_challenge");
      }
      return { status: 200, body: issueTokens({ email: issued.email, scope: issued.scope, nonce: issued.nonce }) };
    }
    if (grant === "refresh_token") {
      const held = refreshTokens.take(form.get("refresh_token") ?? "");
      if (!held) return oauthError(400, "invalid_grant", "AADSTS700082: the refresh token is unknown or was used");
      return { status: 200, body: issueTokens({ email: held.email, scope: form.get("scope") || held.scope }) };
    }
    return oauthError(400, "unsupported_grant_type", "AADSTS70003: unsupported grant_type");
  }

  function login(request, path, url, body) {
    const rest = path.slice(`/login/${tenantId}`.length);
    if (!path.startsWith(`/login/${tenantId}/`))
      return oauthError(400, "invalid_tenant", "AADSTS90002: unknown tenant");
    if (request.method === "GET" && rest === "/v2.0/.well-known/openid-configuration") {
      return { status: 200, body: openIdConfiguration() };
    }
    if (request.method === "GET" && rest === "/discovery/v2.0/keys") return { status: 200, body: { keys: [] } };
    if (request.method === "GET" && rest === "/oauth2/v2.0/authorize") return authorize(url.searchParams);
    if (request.method === "POST" && rest === "/oauth2/v2.0/token") return token(body);
    if (request.method === "GET" && rest === "/oauth2/v2.0/logout") return { status: 200, body: "Signed out." };
    return { status: 404, body: { error: "not_found" } };
  }

  function graph(request, path, url) {
    if (request.method !== "GET") return graphError(405, "Request_BadRequest", "Only reads are offered here.");
    const bearer = /^Bearer (\S+)$/.exec(request.headers.authorization ?? "");
    const held = bearer && accessTokens.get(bearer[1]);
    if (!held || held.expires < Date.now()) {
      return graphError(401, "InvalidAuthenticationToken", "Access token is empty, unknown or expired.");
    }
    const user = `users('${encodeURIComponent(held.email)}')`;
    const context = (tail) => `${graphBase}/v1.0/$metadata#${user}/${tail}`;
    let parts;
    try {
      parts = path.split("/").slice(2).map(decodeURIComponent);
    } catch {
      return graphError(400, "BadRequest", "The path is not valid.");
    }
    const [version, me, area, id, leaf] = parts;
    if (version !== "v1.0" || me !== "me") return graphError(400, "BadRequest", "Unsupported path.");
    if (area === "todo" && id === "lists" && parts.length === 4) {
      return { status: 200, body: { "@odata.context": context("todo/lists"), value: TODO_LISTS } };
    }
    if (area === "todo" && id === "lists" && parts.length === 6 && parts[5] === "tasks") {
      const tasks = TODO_TASKS[leaf];
      if (!tasks) return graphError(404, "ErrorItemNotFound", "The list was not found.");
      return { status: 200, body: { "@odata.context": context(`todo/lists('${leaf}')/tasks`), value: tasks } };
    }
    if (area === "calendars" && parts.length === 3) {
      const owner = { name: held.email.split("@")[0], address: held.email };
      return {
        status: 200,
        body: {
          "@odata.context": context("calendars"),
          value: [
            { id: "calendar-default", name: "Calendar", isDefaultCalendar: true, canEdit: true, owner },
            { id: "calendar-holidays", name: "Team holidays", isDefaultCalendar: false, canEdit: false, owner },
          ],
        },
      };
    }
    if (area === "calendars" && parts.length === 5 && leaf === "calendarView") {
      if (id !== "calendar-default" && id !== "calendar-holidays")
        return graphError(404, "ErrorItemNotFound", "The calendar was not found.");
      const start = new Date(url.searchParams.get("startDateTime") ?? "");
      const end = new Date(url.searchParams.get("endDateTime") ?? "");
      if (Number.isNaN(start.getTime()) || Number.isNaN(end.getTime())) {
        return graphError(400, "ErrorInvalidParameter", "startDateTime and endDateTime are required.");
      }
      return {
        status: 200,
        body: {
          "@odata.context": context(`calendars('${id}')/calendarView`),
          value: eventsIn(id, start, end, `${tlsBase}/outlook`),
        },
      };
    }
    return graphError(400, "BadRequest", "Unsupported path.");
  }

  return {
    prefix: "/microsoft",
    async handle(request, url, body) {
      const path = url.pathname.slice("/microsoft".length);
      if (path.startsWith("/login/")) return login(request, path, url, body);
      if (path.startsWith("/graph/")) return graph(request, path, url);
      // Where an event's link leads: a page naming the event, as the mail web site would show it.
      if (path.startsWith("/outlook/calendar/item/")) return { status: 200, body: "An event of the local calendar." };
      return { status: 404, body: { error: "not_found" } };
    },
  };
}
