// A body the Functions emulator cannot parse (JSON that is not JSON, an unknown charset) never
// reaches a callable: the emulator's worker parses it in an Express app of its own and answers
// with Express's HTML error page, which a client reads as "internal". The worker loads our code
// before it builds that app, so the app is given, as its last handler, one that answers as a
// callable does. Elsewhere (no such worker) nothing changes.
import { createRequire } from "node:module";
import type { NextFunction, Request, Response } from "express";

const WORKER = /functionsEmulatorRuntime\.js$/;

interface BodyError {
  type?: unknown;
  status?: unknown;
  statusCode?: unknown;
}

// The body parser's own error types, which say what was wrong with the body.
function reasonFor(error: BodyError): string | null {
  const status = typeof error.status === "number" ? error.status : error.statusCode;
  if (typeof error.type !== "string" || typeof status !== "number" || status < 400 || status >= 500) return null;
  if (error.type === "entity.parse.failed") return "the request is not JSON";
  if (error.type === "entity.too.large") return "the request is too large";
  if (error.type === "request.aborted") return null;
  return "the request's body cannot be read";
}

function unreadableBody(error: unknown, request: Request, response: Response, next: NextFunction): void {
  const reason = typeof error === "object" && error !== null ? reasonFor(error as BodyError) : null;
  if (reason === null || response.headersSent) return next(error);
  const origin = request.headers.origin;
  // As the callables' own answers, so that a page of another origin can read it.
  if (typeof origin === "string") response.set({ "Access-Control-Allow-Origin": origin, Vary: "Origin" });
  response.status(400).json({ error: { status: "INVALID_ARGUMENT", message: reason } });
}

interface Application {
  listen: (...args: unknown[]) => unknown;
  use: (handler: unknown) => unknown;
}

let installed = false;

export function answerUnreadableBodies(): void {
  const main = require.main?.filename;
  if (installed || !main || !WORKER.test(main)) return;
  let application: Application;
  try {
    // The worker's own Express, which builds its app from this prototype once our code is loaded.
    application = (createRequire(main)("express") as { application: Application }).application;
  } catch {
    return;
  }
  const listen = application.listen;
  if (typeof listen !== "function") return;
  installed = true;
  application.listen = function (this: Application, ...args: unknown[]) {
    this.use(unreadableBody);
    return listen.apply(this, args);
  };
}
