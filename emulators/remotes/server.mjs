// Stand-ins for the remote services the local service and the page talk to (Slack, Jira, the
// Microsoft identity platform and Graph), on loopback. Each stand-in is a module of this folder
// that owns one path prefix; the real hosts stay in production's settings.
//   node emulators/remotes/server.mjs   (reads OSTRELLE_SETTINGS and OSTRELLE_DATA_DIR)
// Plain HTTP on ports.remotes, and the same routes over TLS on ports.remotesTls for clients that
// accept only https addresses; the certificate is made once per data directory.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import path from "node:path";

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

http.createServer(serve).listen(settings.ports.remotes, host);
https.createServer(certificate(), serve).listen(settings.ports.remotesTls, host);
console.log(
  `remotes: ${standIns.map((s) => s.prefix).join(", ") || "none"} on ${settings.ports.remotes} and ${settings.ports.remotesTls} (TLS)`,
);
