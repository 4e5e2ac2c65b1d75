// Keeps the Auth emulator's accounts on disk. The emulator holds them in memory only, so this
// process stands in front of it on ports.auth: a request that changes an account is answered only
// once the accounts are written to <data dir>/accounts (the emulator's own export format, which
// service.sh imports on start), each file through a temporary file, fsync and rename. A sign-up whose
// accounts cannot be written is undone and answered "RESOURCE_EXHAUSTED" (full disk) or
// "INTERNAL", so what the client was told is what a crash keeps. Changes made past this door (the
// functions' admin SDK) are written within a few seconds by the periodic save.
//   POST /ostrelle/accounts:save   writes them now (service.sh stop); 200, or an error naming why
// Usage: node scripts/accounts-keeper.mjs  (OSTRELLE_SETTINGS, OSTRELLE_DATA_DIR)
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const settings = JSON.parse(fs.readFileSync(process.env.OSTRELLE_SETTINGS, "utf8"));
const accountsDir = path.join(process.env.OSTRELLE_DATA_DIR, "accounts");
const host = settings.host;
const upstreamPort = settings.ports.authEmulator;
const projectId = settings.projectId;
const here = path.dirname(new URL(import.meta.url).pathname);
const cliVersion = JSON.parse(
  fs.readFileSync(path.join(here, "..", "node_modules", "firebase-tools", "package.json"), "utf8"),
).version;

const MAX_BODY_BYTES = 16 * 1024 * 1024;
const PERIOD_MS = 5000;
// A new loopback connection per request: a kept one may be closed by the emulator as it is reused.
const agent = new http.Agent({ keepAlive: false });

// Requests that only read, or change nothing worth a write (a sign-in's last login time).
const READS = new Set([
  "accounts:lookup",
  "accounts:signInWithPassword",
  "accounts:createAuthUri",
  "accounts:sendOobCode",
  "accounts:batchGet",
  "accounts:query",
  "accounts:sendVerificationCode",
  "token",
]);

function changes(method, url) {
  if (method === "GET" || method === "HEAD" || method === "OPTIONS") return false;
  const last = url.split("?")[0].split("/").pop();
  return !READS.has(last);
}

function upstream(method, url, headers, body) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host, port: upstreamPort, method, path: url, headers: { ...headers, host: `${host}:${upstreamPort}` }, agent },
      (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () =>
          resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }),
        );
        response.on("error", reject);
      },
    );
    request.on("error", reject);
    request.end(body);
  });
}

const owner = { authorization: "Bearer owner", "content-type": "application/json" };

async function fetchJsonText(url) {
  const reply = await upstream("GET", url, owner);
  if (reply.status !== 200) throw new Error(`the Auth emulator answered ${reply.status} to ${url.split("?")[0]}`);
  return reply.body;
}

// Written whole or not at all: a crash leaves the old file or the new one.
function writeDurably(file, content) {
  const temporary = `${file}.tmp-${process.pid}`;
  let fd = -1;
  try {
    fd = fs.openSync(temporary, "w", 0o600);
    for (let offset = 0; offset < content.length;) offset += fs.writeSync(fd, content, offset);
    fs.fsyncSync(fd);
    const closing = fd;
    fd = -1;
    fs.closeSync(closing);
    fs.renameSync(temporary, file);
  } catch (error) {
    if (fd >= 0) fs.closeSync(fd);
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  const dir = fs.openSync(path.dirname(file), "r");
  try {
    fs.fsyncSync(dir);
  } finally {
    fs.closeSync(dir);
  }
}

let written = { accounts: null, config: null };

async function writeExport() {
  const accounts = await fetchJsonText(
    `/identitytoolkit.googleapis.com/v1/projects/${projectId}/accounts:batchGet?maxResults=-1`,
  );
  const config = await fetchJsonText(`/emulator/v1/projects/${projectId}/config`);
  const authDir = path.join(accountsDir, "auth_export");
  const metadataFile = path.join(accountsDir, "firebase-export-metadata.json");
  if (written.accounts?.equals(accounts) && written.config?.equals(config) && fs.existsSync(metadataFile)) return;
  fs.mkdirSync(authDir, { recursive: true });
  writeDurably(path.join(authDir, "accounts.json"), accounts);
  writeDurably(path.join(authDir, "config.json"), config);
  // Last: service.sh imports only a folder with its metadata, so a first save cut short is never read.
  if (!fs.existsSync(metadataFile)) {
    const metadata = { version: cliVersion, auth: { version: cliVersion, path: "auth_export" } };
    writeDurably(metadataFile, Buffer.from(JSON.stringify(metadata, null, 2)));
  }
  written = { accounts, config };
}

// A save that begins after the call, shared by every caller that arrives before it begins.
let chain = Promise.resolve();
let queued = null;
function save() {
  if (queued) return queued;
  const mine = chain.then(() => {
    queued = null;
    return writeExport();
  });
  queued = mine;
  chain = mine.catch(() => {});
  return mine;
}

function failure(error) {
  if (error.code === "ENOSPC" || error.code === "EDQUOT") {
    return { status: 507, code: "RESOURCE_EXHAUSTED", text: `the disk holding ${accountsDir} is full` };
  }
  return {
    status: 500,
    code: "INTERNAL",
    text: `the accounts could not be written to ${accountsDir}: ${error.message}`,
  };
}

function answerError(response, status, message) {
  const body = JSON.stringify({ error: { code: status, message, errors: [{ message, reason: message }] } });
  response.writeHead(status, {
    "content-type": "application/json",
    "content-length": Buffer.byteLength(body),
    "access-control-allow-origin": "*",
  });
  response.end(body);
}

async function undoSignUp(url, reply) {
  let answer;
  try {
    answer = JSON.parse(reply.body.toString("utf8"));
  } catch {
    return false;
  }
  const made = url.includes("accounts:signUp") || answer.isNewUser === true;
  if (!made || typeof answer.localId !== "string") return false;
  await upstream(
    "POST",
    `/identitytoolkit.googleapis.com/v1/projects/${projectId}/accounts:delete`,
    owner,
    JSON.stringify({ localId: answer.localId }),
  );
  return true;
}

const HOP_BY_HOP = new Set(["connection", "keep-alive", "transfer-encoding", "content-length"]);

async function serve(request, response) {
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) {
      answerError(response, 413, `INVALID_ARGUMENT : the request is larger than ${MAX_BODY_BYTES} bytes`);
      request.destroy();
      return;
    }
    chunks.push(chunk);
  }
  const body = Buffer.concat(chunks);
  if (request.method === "POST" && request.url === "/ostrelle/accounts:save") {
    try {
      await save();
      answerError(response, 200, "OK");
    } catch (error) {
      const { status, code, text } = failure(error);
      answerError(response, status, `${code} : ${text}`);
    }
    return;
  }
  const headers = { ...request.headers };
  delete headers["content-length"];
  if (body.length) headers["content-length"] = String(body.length);
  let reply;
  try {
    reply = await upstream(request.method, request.url, headers, body);
  } catch (error) {
    answerError(response, 502, `UNAVAILABLE : the Auth emulator does not answer (${error.code ?? error.message})`);
    return;
  }
  if (reply.status >= 200 && reply.status < 300 && changes(request.method, request.url)) {
    try {
      await save();
    } catch (error) {
      const { status, code, text } = failure(error);
      const undone = await undoSignUp(request.url, reply).catch(() => false);
      console.error(
        `accounts: not written (${error.code ?? error.message})${undone ? "; the new account was undone" : ""}`,
      );
      answerError(
        response,
        status,
        `${code} : ${text}; ${undone ? "the account was not created" : "the change is not kept"}`,
      );
      return;
    }
  }
  const out = {};
  for (const [name, value] of Object.entries(reply.headers)) if (!HOP_BY_HOP.has(name)) out[name] = value;
  out["content-length"] = reply.body.length;
  response.writeHead(reply.status, out);
  response.end(reply.body);
}

const server = http.createServer((request, response) => {
  serve(request, response).catch((error) => {
    if (!response.headersSent) answerError(response, 500, `INTERNAL : ${error.message}`);
    else response.destroy();
  });
});
server.requestTimeout = 60_000;
// Longer than the clients' idle pools keep a connection, so none meets one closed under it.
server.keepAliveTimeout = 30_000;
server.headersTimeout = 31_000;
server.listen(settings.ports.auth, host, () => {
  console.log(
    `accounts: keeping the Auth emulator's accounts (${host}:${upstreamPort}) in ${accountsDir}, on ${settings.ports.auth}`,
  );
});

// The first save waits until the emulator has read back the last one.
let reported = null;
setInterval(() => {
  save().then(
    () => {
      if (reported) console.log("accounts: written again");
      reported = null;
    },
    (error) => {
      const why = error.code ?? error.message;
      if (why !== reported) console.error(`accounts: periodic save failed (${why})`);
      reported = why;
    },
  );
}, PERIOD_MS).unref();

for (const signal of ["SIGTERM", "SIGINT"]) {
  process.on(signal, () => {
    server.close();
    save().then(
      () => process.exit(0),
      () => process.exit(1),
    );
    setTimeout(() => process.exit(1), 10_000).unref();
  });
}
