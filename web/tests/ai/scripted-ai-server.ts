// A real HTTP server on loopback that answers each request with the next scripted reply, written in
// the pieces given, so the client reads them through fetch as it would read the service.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface ScriptedReply {
  status?: number;
  contentType?: string;
  pieces: (string | Uint8Array)[];
  /** End the reply by dropping the connection instead of closing the body. */
  drop?: boolean;
  /** Send nothing at all until the client gives up. */
  stall?: boolean;
  /** Send the status line and headers at once, and the body only after this many milliseconds. */
  bodyAfterMs?: number;
  /** More headers for the reply. */
  headers?: Record<string, string>;
}

export interface Received {
  path: string;
  headers: IncomingMessage['headers'];
  body: string;
  raw: Buffer;
}

export interface ScriptedAiServer {
  url: string;
  received: Received[];
  reply(next: ScriptedReply | ((request: Received) => ScriptedReply)): void;
  /** Forgets what was received and every reply not yet used. */
  reset(): void;
  close(): Promise<void>;
}

export async function startScriptedAiServer(): Promise<ScriptedAiServer> {
  const script: (ScriptedReply | ((request: Received) => ScriptedReply))[] = [];
  const received: Received[] = [];
  const server: Server = createServer((request, response) => {
    const parts: Buffer[] = [];
    request.on('data', (part: Buffer) => parts.push(part));
    request.on('end', () => {
      const raw = Buffer.concat(parts);
      const seen = { path: request.url ?? '', headers: request.headers, body: raw.toString('utf8'), raw };
      received.push(seen);
      const next = script.shift();
      const reply = typeof next === 'function' ? next(seen) : next;
      if (!reply) {
        response.writeHead(500, { 'Content-Type': 'text/plain' }).end('No scripted reply left');
        return;
      }
      if (reply.stall) return;
      response.writeHead(reply.status ?? 200, {
        'Content-Type': reply.contentType ?? 'text/event-stream',
        'Access-Control-Allow-Origin': '*',
        ...reply.headers,
      });
      response.flushHeaders();
      const send = () => {
        for (const piece of reply.pieces) response.write(piece);
        if (reply.drop) response.socket?.destroy();
        else response.end();
      };
      if (reply.bodyAfterMs) setTimeout(send, reply.bodyAfterMs);
      else send();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    received,
    reply: (next) => script.push(next),
    reset: () => {
      script.length = 0;
      received.length = 0;
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

export const sse = (...datas: (string | object)[]) =>
  datas.map((data) => `data: ${typeof data === 'string' ? data : JSON.stringify(data)}\n\n`);

export const delta = (value: object) => ({ choices: [{ index: 0, delta: value }] });
