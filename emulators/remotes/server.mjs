// Stand-ins for the remote services the local service and the page talk to (Slack, Jira, the
// Microsoft identity platform and Graph), on loopback. Each stand-in is a module of this folder
// that owns one path prefix; the real hosts stay in production's settings.
//   node emulators/remotes/server.mjs   (reads OSTRELLE_SETTINGS and OSTRELLE_DATA_DIR)
// Plain HTTP on ports.remotes, and the same routes over TLS on ports.remotesTls for clients that
// accept only https addresses; the certificate is made once per data directory.
// It also stands in for the hosted web app: web/dist on ports.webApp (integrations.webAppUrl), where
// the addresses the program hands out (invitations, the browser sign-in, Slack's way back) lead.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import http from "node:http";
import https from "node:https";
import path from "node:path";
import { fileURLToPath } from "node:url";

const settings = JSON.parse(readFileSync(process.env.OSTRELLE_SETTINGS, "utf8"));
const dataDir = process.env.OSTRELLE_DATA_DIR;
const host = settings.host;

// Each stand-in: { prefix: '/name', handle(request, url, body) -> { status, headers, body } }.
const standIns = [];

const maxBody = 1 << 20;

function readBody(request) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    request.on("data", (part) => {
      size += part.length;
      if (size > maxBody) {
        reject(Object.assign(new Error("body too large"), { status: 413 }));
        request.destroy();
        return;
      }
      parts.push(part);
    });
    request.on("end", () => resolve(Buffer.concat(parts)));
    request.on("error", reject);
  });
}

// Browsers call the identity and Graph stand-ins from the page's origin.
const cors = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Headers": "Authorization, Content-Type",
  "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
};

async function serve(request, response) {
  const url = new URL(request.url, `http://${host}`);
  const send = ({ status = 200, headers = {}, body = "" }) => {
    const text = typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body);
    const type = typeof body === "string" || Buffer.isBuffer(body) ? "text/plain; charset=utf-8" : "application/json";
    // A preflight may ask for more headers than these (the sign-in library's X-AnchorMailbox).
    const asked = request.headers["access-control-request-headers"];
    const allowed = asked ? { "Access-Control-Allow-Headers": asked } : {};
    response.writeHead(status, { "Content-Type": type, ...cors, ...allowed, ...headers });
    response.end(text);
  };
  try {
    if (request.method === "OPTIONS") return send({ status: 204 });
    if (url.pathname === "/health") return send({ body: { status: "ok", standIns: standIns.map((s) => s.prefix) } });
    const standIn = standIns.find((s) => url.pathname === s.prefix || url.pathname.startsWith(`${s.prefix}/`));
    if (!standIn) return send({ status: 404, body: { error: "not_found" } });
    const body = await readBody(request);
    send(await standIn.handle(request, url, body));
  } catch (error) {
    send({ status: error.status ?? 500, body: { error: error.status ? error.message : "internal" } });
    if (!error.status) console.error(error);
  }
}

function certificate() {
  const dir = path.join(dataDir, "remotes");
  const key = path.join(dir, "key.pem");
  const cert = path.join(dir, "cert.pem");
  if (!existsSync(key) || !existsSync(cert)) {
    mkdirSync(dir, { recursive: true });
    execFileSync(
      "openssl",
      [
        "req",
        "-x509",
        "-newkey",
        "rsa:2048",
        "-nodes",
        "-days",
        "3650",
        "-subj",
        `/CN=${host}`,
        "-addext",
        `subjectAltName=IP:${host},DNS:localhost`,
        "-keyout",
        key,
        "-out",
        cert,
      ],
      { stdio: "ignore" },
    );
  }
  return { key: readFileSync(key), cert: readFileSync(cert) };
}

for (const name of (await import("node:fs")).readdirSync(new URL(".", import.meta.url))) {
  if (name === "server.mjs" || !name.endsWith(".mjs")) continue;
  const module = await import(new URL(name, import.meta.url));
  standIns.push(module.create({ settings, dataDir }));
}

// The web app's files. A path without a file of its own is one of the client's routes
// (/invitation?code=..., /<org>/app/my-day): it gets index.html, and the client's router takes over.
const webRoot = fileURLToPath(new URL("../../web/dist/", import.meta.url));
const webTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".webp": "image/webp",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
  ".wasm": "application/wasm",
};

async function fileIn(relative) {
  const full = path.resolve(webRoot, relative);
  if (!full.startsWith(webRoot)) return null;
  try {
    return (await stat(full)).isFile() ? full : null;
  } catch {
    return null;
  }
}

async function serveWebApp(request, response) {
  const answer = (status, text) =>
    response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" }).end(text);
  if (request.method !== "GET" && request.method !== "HEAD") return answer(405, "method not allowed");
  let relative;
  try {
    relative = decodeURIComponent(new URL(request.url, `http://${host}`).pathname).replace(/^\/+/, "");
  } catch {
    return answer(400, "bad path");
  }
  if (relative.includes("\0")) return answer(400, "bad path");
  const index = await fileIn("index.html");
  if (!index) return answer(503, "the web client is not built: scripts/build-web.sh writes web/dist");
  const route = relative.replace(/\/+$/, "");
  let found = route === "" ? index : ((await fileIn(route)) ?? (await fileIn(`${route}/index.html`)));
  // A missing asset stays missing, so that a stale page reports it instead of parsing HTML as code.
  if (!found && !path.extname(route)) found = index;
  if (!found) return answer(404, "not found");
  const body = await readFile(found);
  response.writeHead(200, {
    "Content-Type": webTypes[path.extname(found)] ?? "application/octet-stream",
    "Content-Length": body.length,
    // web/dist is rebuilt in place, under the same names for the pages and the public files.
    "Cache-Control": "no-cache",
  });
  response.end(request.method === "HEAD" ? undefined : body);
}

const listening = (server, port) =>
  new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });

// The web app first: the stand-ins answer /health only once every port of this process listens.
await listening(
  http.createServer((request, response) =>
    serveWebApp(request, response).catch((error) => {
      console.error(error);
      if (!response.headersSent) response.writeHead(500).end();
    }),
  ),
  settings.ports.webApp,
);
await listening(https.createServer(certificate(), serve), settings.ports.remotesTls);
await listening(http.createServer(serve), settings.ports.remotes);
console.log(
  `remotes: ${standIns.map((s) => s.prefix).join(", ") || "none"} on ${settings.ports.remotes} and ${settings.ports.remotesTls} (TLS); ` +
    `the web app (web/dist) at ${settings.integrations.webAppUrl} on ${settings.ports.webApp}`,
);
