// Per-user records outside any organization: a pending account deletion and in-app review data.
import { statement } from "./db";
import { Timestamp } from "../time";

export interface DeletionRequest {
  requestedAt: Timestamp;
  feedback: string;
}

export function findDeletionRequest(uid: string): DeletionRequest | null {
  const row = statement("SELECT feedback, requested_seconds, requested_nanos FROM deletion_requests WHERE uid = ?").get(
    uid,
  ) as { feedback: string; requested_seconds: number; requested_nanos: number } | undefined;
  if (!row) return null;
  return {
    requestedAt: { _seconds: row.requested_seconds, _nanoseconds: row.requested_nanos },
    feedback: row.feedback,
  };
}

// A repeated request keeps the first one's date, so asking again never postpones the deletion.
export function insertDeletionRequest(uid: string, feedback: string, at: Timestamp): void {
  statement(
    `INSERT INTO deletion_requests (uid, feedback, requested_seconds, requested_nanos) VALUES (?, ?, ?, ?)
     ON CONFLICT(uid) DO NOTHING`,
  ).run(uid, feedback, at._seconds, at._nanoseconds);
}

export function deleteDeletionRequest(uid: string): void {
  statement("DELETE FROM deletion_requests WHERE uid = ?").run(uid);
}

export function saveInAppReview(uid: string, record: Record<string, unknown>): void {
  statement(
    `INSERT INTO in_app_reviews (uid, record, updated_at) VALUES (?, ?, ?)
     ON CONFLICT(uid) DO UPDATE SET record = excluded.record, updated_at = excluded.updated_at`,
  ).run(uid, JSON.stringify(record), Date.now());
}

export function findInAppReview(uid: string): Record<string, unknown> | null {
  const row = statement("SELECT record FROM in_app_reviews WHERE uid = ?").get(uid) as { record: string } | undefined;
  return row ? (JSON.parse(row.record) as Record<string, unknown>) : null;
}
