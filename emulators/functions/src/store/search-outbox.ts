// Index changes waiting for the search server: one row per entry id, written in the same transaction
// as the change itself, so a change the database kept is never lost to the index. A newer change of
// the same entry takes a new `seq`, which moves it behind the others; the pusher sends the entry's
// current row (or its deletion), so the latest state wins and a deletion stays a deletion.
import { statement } from "./db";

export interface PendingChange {
  widgetId: string;
  seq: number;
}

export function queueIndexChanges(widgetIds: Iterable<string>): void {
  const queue = statement("INSERT OR REPLACE INTO search_outbox (widget_id) VALUES (?)");
  for (const id of widgetIds) queue.run(id);
}

// Every entry of a channel: their documents carry who may read the channel.
export function queueIndexChangesOfLabel(labelId: string): void {
  statement("INSERT OR REPLACE INTO search_outbox (widget_id) SELECT id FROM widgets WHERE label_id = ?").run(labelId);
}

export function pendingChanges(limit: number): PendingChange[] {
  const rows = statement("SELECT widget_id, seq FROM search_outbox ORDER BY seq LIMIT ?").all(limit) as {
    widget_id: string;
    seq: number;
  }[];
  return rows.map((row) => ({ widgetId: row.widget_id, seq: row.seq }));
}

export function hasPendingChanges(): boolean {
  return statement("SELECT 1 FROM search_outbox LIMIT 1").get() !== undefined;
}

// Done only for the change that was sent: one queued again meanwhile keeps its row.
export function markSent(change: PendingChange): void {
  statement("DELETE FROM search_outbox WHERE widget_id = ? AND seq = ?").run(change.widgetId, change.seq);
}

// One pusher at a time across the worker processes, so an older state never overtakes a newer one.
// The lease runs out by itself when its holder dies.
export function takeLease(holder: string, nowMs: number, leaseMs: number): boolean {
  const taken = statement(
    `UPDATE search_pusher SET holder = ?, until_ms = ?
     WHERE id = 1 AND (holder IS NULL OR holder = ? OR until_ms < ?)`,
  ).run(holder, nowMs + leaseMs, holder, nowMs);
  return taken.changes === 1;
}

export function releaseLease(holder: string): void {
  statement("UPDATE search_pusher SET holder = NULL, until_ms = 0 WHERE id = 1 AND holder = ?").run(holder);
}
