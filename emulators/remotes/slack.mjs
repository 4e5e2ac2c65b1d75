// Slack's stand-in: the install (OAuth v2 authorize and oauth.v2.access), the workspace's users,
// channels with their members, posted messages and App Home views. Workspaces live in memory for
// the life of the process; each install makes a new one.
//   GET  /slack/oauth/v2/authorize?client_id&scope&redirect_uri&state  -> 302 redirect_uri?code&state
//        (or ?error=access_denied&state when the next install was told to fail)
//   POST /slack/api/<method>  Web API methods, form or JSON bodies, bot token as Bearer
//   POST /slack/_next-install  {users?: [...], deny?: true}  shapes the next install (tests only)
//   GET  /slack/_team/<team id>  the workspace's channels with their members, without a token (tests only)
import { randomBytes } from "node:crypto";

const DEFAULT_USERS = [
  { name: "ann", real_name: "Ann Archer", email: "ann@slack.test" },
  { name: "bob", real_name: "Bob Baker", email: "bob@slack.test" },
];

const token = (prefix) => `${prefix}-${randomBytes(12).toString("hex")}`;
const slackId = (prefix) => prefix + randomBytes(5).toString("hex").toUpperCase();

function parseBody(request, body) {
  const text = body.toString("utf8");
  if (text === "") return {};
  if ((request.headers["content-type"] ?? "").includes("application/json")) {
    try {
      return JSON.parse(text);
    } catch {
      return {};
    }
  }
  return Object.fromEntries(new URLSearchParams(text));
}

const asList = (value) => (Array.isArray(value) ? value : String(value ?? "").split(",")).filter(Boolean);

export function create({ settings }) {
  const clientId = settings.slack?.clientId;
  const clientSecret = settings.slack?.clientSecret;
  const codes = new Map(); // code -> { teamId, redirectUri }
  const teams = new Map(); // team id -> workspace
  const bots = new Map(); // bot token -> team id
  let nextInstall = {};

  function newTeam(users) {
    const team = { id: slackId("T"), name: "Stand-in workspace", users: [], channels: [], messages: [], homes: {} };
    team.users.push({ id: "USLACKBOT", name: "slackbot", real_name: "Slackbot", profile: { image_192: "" } });
    for (const user of users) {
      const id = slackId("U");
      team.users.push({
        id,
        name: user.name,
        real_name: user.real_name,
        profile: { email: user.email, real_name: user.real_name, image_192: "" },
      });
    }
    teams.set(team.id, team);
    return team;
  }

  function authorize(url) {
    const redirectUri = url.searchParams.get("redirect_uri");
    const state = url.searchParams.get("state") ?? "";
    if (url.searchParams.get("client_id") !== clientId || !redirectUri) {
      return { status: 400, body: "invalid_client_id" };
    }
    const { users = DEFAULT_USERS, deny = false } = nextInstall;
    nextInstall = {};
    const back = new URL(redirectUri);
    if (deny) {
      back.searchParams.set("error", "access_denied");
    } else {
      const code = token("code");
      codes.set(code, { teamId: newTeam(users).id, redirectUri });
      back.searchParams.set("code", code);
    }
    back.searchParams.set("state", state);
    return { status: 302, headers: { Location: back.href }, body: "" };
  }

  function oauthAccess(args) {
    const grant = codes.get(args.code);
    if (args.client_id !== clientId || args.client_secret !== clientSecret)
      return { ok: false, error: "invalid_client" };
    if (!grant) return { ok: false, error: "invalid_code" };
    if (grant.redirectUri !== args.redirect_uri) return { ok: false, error: "bad_redirect_uri" };
    codes.delete(args.code);
    const bot = token("xoxb");
    bots.set(bot, grant.teamId);
    return {
      ok: true,
      access_token: bot,
      token_type: "bot",
      scope: "users:read,users:read.email,channels:manage,chat:write",
      bot_user_id: "UBOT",
      app_id: "ASTANDIN",
      team: { id: grant.teamId, name: teams.get(grant.teamId).name },
    };
  }

  function channelOf(team, id) {
    return team.channels.find((channel) => channel.id === id);
  }

  // The Web API methods the service calls, each on the workspace of the bot token.
  const methods = {
    "users.list": (team) => ({ ok: true, members: team.users, response_metadata: { next_cursor: "" } }),
    "conversations.list": (team) => ({
      ok: true,
      channels: team.channels.map(({ id, name }) => ({ id, name, is_channel: true })),
    }),
    "conversations.create": (team, args) => {
      const name = String(args.name ?? "");
      if (!/^[a-z0-9_-]{1,80}$/.test(name)) return { ok: false, error: "invalid_name" };
      if (team.channels.some((channel) => channel.name === name)) return { ok: false, error: "name_taken" };
      const channel = { id: slackId("C"), name, members: [] };
      team.channels.push(channel);
      return { ok: true, channel: { id: channel.id, name } };
    },
    "conversations.invite": (team, args) => {
      const channel = channelOf(team, args.channel);
      if (!channel) return { ok: false, error: "channel_not_found" };
      for (const user of asList(args.users)) {
        if (!team.users.some((known) => known.id === user)) return { ok: false, error: "user_not_found" };
        if (!channel.members.includes(user)) channel.members.push(user);
      }
      return { ok: true, channel: { id: channel.id, name: channel.name } };
    },
    "conversations.members": (team, args) => {
      const channel = channelOf(team, args.channel);
      return channel ? { ok: true, members: channel.members } : { ok: false, error: "channel_not_found" };
    },
    "conversations.archive": (team, args) => {
      const channel = channelOf(team, args.channel);
      if (!channel) return { ok: false, error: "channel_not_found" };
      team.channels = team.channels.filter((other) => other !== channel);
      return { ok: true };
    },
    "chat.postMessage": (team, args) => {
      const message = { channel: String(args.channel ?? ""), text: String(args.text ?? ""), ts: `${Date.now()}.000` };
      team.messages.push(message);
      return { ok: true, channel: message.channel, ts: message.ts };
    },
    // Messages posted to a channel or a user, oldest first (the real method returns newest first;
    // nothing here depends on the order).
    "conversations.history": (team, args) => ({
      ok: true,
      messages: team.messages.filter((message) => message.channel === args.channel),
    }),
    "views.publish": (team, args) => {
      team.homes[String(args.user_id ?? "")] = args.view;
      return { ok: true };
    },
  };

  function api(request, method, args) {
    if (method === "oauth.v2.access") return oauthAccess(args);
    const bearer = (request.headers.authorization ?? "").replace(/^Bearer /, "") || args.token;
    const team = teams.get(bots.get(bearer));
    if (!team) return { ok: false, error: "invalid_auth" };
    const handler = Object.hasOwn(methods, method) ? methods[method] : null;
    return handler ? handler(team, args) : { ok: false, error: "unknown_method" };
  }

  return {
    prefix: "/slack",
    async handle(request, url, body) {
      const path = url.pathname.slice("/slack".length);
      if (request.method === "GET" && path === "/oauth/v2/authorize") return authorize(url);
      if (request.method === "POST" && path === "/_next-install") {
        const wanted = parseBody(request, body);
        nextInstall = { users: Array.isArray(wanted.users) ? wanted.users : DEFAULT_USERS, deny: wanted.deny === true };
        return { body: { ok: true } };
      }
      const peek = path.match(/^\/_team\/(T[0-9A-F]+)$/);
      if (request.method === "GET" && peek) {
        const team = teams.get(peek[1]);
        return team ? { body: { id: team.id, channels: team.channels } } : { status: 404, body: {} };
      }
      const method = path.match(/^\/api\/([a-zA-Z.0-9]+)$/)?.[1];
      if (method && request.method === "POST") return { body: api(request, method, parseBody(request, body)) };
      return { status: 404, body: { ok: false, error: "unknown_method" } };
    },
  };
}
