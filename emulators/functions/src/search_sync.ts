// Keeps the search server's widget collection in step with the database. The database is the truth:
// callables push after their transaction has committed, and a search server that cannot be reached
// costs only freshness (the failure is logged), never the stored record.
import { logger } from "firebase-functions";
import { settings } from "./settings";
import { StoredWidget, findWidget, toWidget } from "./store/widgets";
import { privateChannelReaders } from "./store/channel-access";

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

async function upsert(documents: Record<string, unknown>[]): Promise<void> {
  if (documents.length === 0) return;
  const reply = await send(
    "POST",
    collectionUrl("/import?action=upsert"),
    documents.map((d) => JSON.stringify(d)).join("\n"),
  );
  if (!reply.ok) throw new Error(`import answered ${reply.status}: ${await reply.text()}`);
  // One result line per document; a refused document does not fail the others.
  const refused = (await reply.text())
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line) as { success: boolean; error?: string })
    .filter((result) => !result.success);
  if (refused.length > 0)
    throw new Error(`${refused.length} document(s) refused: ${refused[0].error ?? "no reason given"}`);
}

async function remove(id: string): Promise<void> {
  const reply = await send("DELETE", collectionUrl(`/${encodeURIComponent(id)}`));
  // Not found is the wanted end state: a removal may be repeated.
  if (!reply.ok && reply.status !== 404)
    throw new Error(`delete of ${id} answered ${reply.status}: ${await reply.text()}`);
}

// Sends the current stored state of each id: present ones are upserted, gone ones deleted. Reading
// the row again here, after the commit, means a late push carries the newest version it can see.
export async function syncWidgets(ids: readonly string[]): Promise<void> {
  const unique = [...new Set(ids)];
  const present: Record<string, unknown>[] = [];
  const gone: string[] = [];
  for (const id of unique) {
    const stored = findWidget(id);
    if (stored) present.push(widgetDocument(stored));
    else gone.push(id);
  }
  await attempt(
    present.map((d) => d.id as string),
    () => upsert(present),
  );
  for (const id of gone) await attempt([id], () => remove(id));
}

// fetch reports a refused connection as "fetch failed" with the reason in `cause`.
function reasonOf(error: unknown): string {
  if (!(error instanceof Error)) return String(error);
  const cause = error.cause instanceof Error ? `: ${error.cause.message}` : "";
  return error.message + cause;
}

async function attempt(ids: string[], push: () => Promise<void>): Promise<void> {
  if (ids.length === 0) return;
  try {
    await push();
  } catch (error) {
    logger.error(`search index not updated for ${ids.join(", ")}: ${reasonOf(error)}`);
  }
}
