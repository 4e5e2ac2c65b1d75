// Keeps the search server's widget collection in step with the database. The database is the truth:
// every write queues its index change in its own transaction (store/search-outbox.ts), and the pusher
// here sends the queue in order, after each write and again every second while anything is left, so a
// search server that was down or restarted catches up within a second of answering again.
import { randomUUID } from "node:crypto";
import { logger } from "firebase-functions";
import { settings } from "./settings";
import { StoredWidget, findWidget, toWidget } from "./store/widgets";
import { privateChannelReaders } from "./store/channel-access";
import {
  PendingChange,
  hasPendingChanges,
  markSent,
  pendingChanges,
  releaseLease,
  takeLease,
} from "./store/search-outbox";

export const WIDGET_COLLECTION = "widget";
const TIMEOUT_MS = 5000;

// The document the client's searches read: the widget as the callables return it, plus `archived`
// always present, since the task lists filter on "archived:=false", and who may read it through its
// channel (`channelPrivate`, `channelReaders`), which every search key's filter checks.
export function widgetDocument(stored: StoredWidget): Record<string, unknown> {
  const widget = toWidget(stored);
  const readers = privateChannelReaders(stored.labelId);
  return {
    ...widget,
    archived: widget.archived === true,
    channelPrivate: readers !== null,
    channelReaders: readers ?? [],
  };
}

function collectionUrl(suffix: string): string {
  return `http://${settings.host}:${settings.ports.search}/collections/${WIDGET_COLLECTION}/documents${suffix}`;
}

async function send(method: string, url: string, body?: string): Promise<Response> {
  return fetch(url, {
    method,
    headers: { "X-TYPESENSE-API-KEY": settings.search.adminKey, "Content-Type": "application/json" },
    body,
    signal: AbortSignal.timeout(TIMEOUT_MS),
  });
}

// A request that fails says why; a document the server refuses is reported and dropped, since sending
// it again would be refused again.
async function upsert(changes: readonly PendingChange[], documents: Record<string, unknown>[]): Promise<void> {
  const reply = await send(
    "POST",
    collectionUrl("/import?action=upsert"),
    documents.map((d) => JSON.stringify(d)).join("\n"),
  );
  if (!reply.ok) throw new Error(`import answered ${reply.status}: ${await reply.text()}`);
  // One result line per document, in their order; a refused document does not fail the others.
  const results = (await reply.text())
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line) as { success: boolean; error?: string });
  if (results.length !== documents.length)
    throw new Error(`import answered ${results.length} results for ${documents.length} documents`);
  results.forEach((result, index) => {
    if (!result.success)
      logger.error(`search index refused ${changes[index].widgetId}: ${result.error ?? "no reason given"}`);
    markSent(changes[index]);
  });
}

async function remove(change: PendingChange): Promise<void> {
  const reply = await send("DELETE", collectionUrl(`/${encodeURIComponent(change.widgetId)}`));
  // Not found is the wanted end state: a removal may be repeated.
  if (!reply.ok && reply.status !== 404)
    throw new Error(`delete of ${change.widgetId} answered ${reply.status}: ${await reply.text()}`);
  markSent(change);
}

// fetch reports a refused connection as "fetch failed" with the reason in `cause`.
function reasonOf(error: unknown): string {
  if (!(error instanceof Error)) return String(error);
  const cause = error.cause instanceof Error ? `: ${error.cause.message}` : "";
  return error.message + cause;
}

const HOLDER = `${process.pid}:${randomUUID()}`;
// Longer than any one request may take, so the lease is renewed before it can run out under a push.
const LEASE_MS = 2 * TIMEOUT_MS;
const BATCH = 100;
const RETRY_MS = 1000;

let failing = false;

function holdLease(): boolean {
  return takeLease(HOLDER, Date.now(), LEASE_MS);
}

// Sends one batch: the current row of each queued id, or its deletion when the row is gone. Reading
// the row here, after the commit, means a late push carries the newest version there is.
async function pushBatch(batch: readonly PendingChange[]): Promise<void> {
  const upserted: PendingChange[] = [];
  const documents: Record<string, unknown>[] = [];
  const removed: PendingChange[] = [];
  for (const change of batch) {
    const stored = findWidget(change.widgetId);
    if (stored) {
      upserted.push(change);
      documents.push(widgetDocument(stored));
    } else removed.push(change);
  }
  if (documents.length > 0) {
    if (!holdLease()) throw new Error("another process took over the index push");
    await upsert(upserted, documents);
  }
  for (const change of removed) {
    if (!holdLease()) throw new Error("another process took over the index push");
    await remove(change);
  }
}

// Waits while another worker pushes (it sends what this one queued too), then pushes until the queue
// is empty. A failure leaves the queue as it is, for the next try.
async function drainQueue(): Promise<void> {
  const waitUntil = Date.now() + TIMEOUT_MS;
  while (!holdLease()) {
    if (Date.now() > waitUntil) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  let batch: PendingChange[] = [];
  try {
    for (batch = pendingChanges(BATCH); batch.length > 0; batch = pendingChanges(BATCH)) await pushBatch(batch);
    if (failing) logger.info("search index caught up");
    failing = false;
  } catch (error) {
    // Once per run of failures: the timer tries again every second.
    if (!failing) {
      const ids = batch.map((change) => change.widgetId).join(", ");
      logger.error(`search index not updated for ${ids}: ${reasonOf(error)}; kept to push again`);
    }
    failing = true;
  } finally {
    releaseLease(HOLDER);
  }
}

// Never rejects: the timer does not wait for it, and the write it follows is already stored.
async function drain(): Promise<void> {
  try {
    await drainQueue();
  } catch (error) {
    logger.error(`search index queue not readable: ${reasonOf(error)}`);
  }
}

let running: Promise<void> | null = null;
let following: Promise<void> | null = null;

// One drain at a time in this process; a call during a drain gets the one after it, which sees what
// that call committed.
function scheduleDrain(): Promise<void> {
  if (!running) {
    running = drain().finally(() => {
      running = null;
    });
    return running;
  }
  following ??= running.then(() => {
    following = null;
    return scheduleDrain();
  });
  return following;
}

let timer: NodeJS.Timeout | null = null;

// Worker processes may be killed at any moment, so every worker that ran a call keeps trying while
// the queue holds anything; the queue itself is in the database, never in a worker.
export function keepIndexPushing(): void {
  if (timer) return;
  timer = setInterval(() => {
    let pending = false;
    try {
      pending = hasPendingChanges();
    } catch (error) {
      logger.error(`search index queue not readable: ${reasonOf(error)}`);
    }
    if (pending) void scheduleDrain();
  }, RETRY_MS);
  timer.unref();
}

// Pushes what is queued, the caller's own changes included, and keeps retrying in the background
// what could not be pushed. Never throws: the write it follows is already stored.
export async function pushIndexChanges(): Promise<void> {
  keepIndexPushing();
  await scheduleDrain();
}
