// Comments on entries and reactions on entries and comments. A comment belongs to one entry; a
// reaction row is one user's one emoji on one resource, with the entry it belongs to.
import { statement } from "./db";
import { queueIndexChanges } from "./search-outbox";
import { Timestamp } from "../time";

export interface StoredComment {
  id: string;
  widgetId: string;
  ownerId: string;
  parentId: string | null;
  comment: unknown;
  isDeleted: boolean;
  createdAt: Timestamp;
}

interface CommentRow {
  id: string;
  widget_id: string;
  owner_id: string;
  parent_id: string | null;
  comment: string | null;
  is_deleted: number;
  created_seconds: number;
  created_nanos: number;
}

function fromRow(row: CommentRow): StoredComment {
  return {
    id: row.id,
    widgetId: row.widget_id,
    ownerId: row.owner_id,
    parentId: row.parent_id,
    comment: row.comment === null ? null : (JSON.parse(row.comment) as unknown),
    isDeleted: row.is_deleted === 1,
    createdAt: { _seconds: row.created_seconds, _nanoseconds: row.created_nanos },
  };
}

// The comment as the client reads it.
export function toComment(stored: StoredComment): Record<string, unknown> {
  return {
    id: stored.id,
    resourceId: stored.widgetId,
    resourceType: "widget",
    comment: stored.comment,
    ownerId: stored.ownerId,
    parentId: stored.parentId,
    createdAt: stored.createdAt,
    isDeleted: stored.isDeleted,
  };
}

export function insertComment(c: StoredComment): void {
  statement(
    `INSERT INTO comments (id, widget_id, owner_id, parent_id, comment, is_deleted, created_seconds, created_nanos, updated_seconds)
     VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)`,
  ).run(
    c.id,
    c.widgetId,
    c.ownerId,
    c.parentId,
    JSON.stringify(c.comment),
    c.createdAt._seconds,
    c.createdAt._nanoseconds,
    c.createdAt._seconds,
  );
}

export function findComment(id: string): StoredComment | undefined {
  const row = statement("SELECT * FROM comments WHERE id = ?").get(id) as CommentRow | undefined;
  return row ? fromRow(row) : undefined;
}

// Every comment of the entry, answers included, newest first.
export function commentsOfWidget(widgetId: string): StoredComment[] {
  const rows = statement(
    "SELECT * FROM comments WHERE widget_id = ? ORDER BY created_seconds DESC, created_nanos DESC, id DESC",
  ).all(widgetId) as CommentRow[];
  return rows.map(fromRow);
}

export function updateCommentText(id: string, comment: unknown, seconds: number): void {
  statement("UPDATE comments SET comment = ?, updated_seconds = ? WHERE id = ?").run(
    JSON.stringify(comment),
    seconds,
    id,
  );
}

// A deleted comment keeps its place in the thread but not its text.
export function markCommentDeleted(id: string, seconds: number): void {
  statement("UPDATE comments SET comment = NULL, is_deleted = 1, updated_seconds = ? WHERE id = ?").run(seconds, id);
}

export function deleteComment(id: string): void {
  statement("DELETE FROM reactions WHERE resource_type = 'comment' AND resource_id = ?").run(id);
  statement("DELETE FROM comments WHERE id = ?").run(id);
}

export function hasAnswers(comment: StoredComment): boolean {
  return (
    statement("SELECT 1 FROM comments WHERE widget_id = ? AND parent_id = ? LIMIT 1").get(
      comment.widgetId,
      comment.id,
    ) !== undefined
  );
}

export function commentCount(widgetId: string): number {
  const row = statement("SELECT COUNT(*) AS count FROM comments WHERE widget_id = ?").get(widgetId) as {
    count: number;
  };
  return row.count;
}

// The entry's stored count, without touching its update time.
export function setWidgetCommentsCount(widgetId: string, count: number): void {
  statement("UPDATE widgets SET record = json_set(record, '$.commentsCount', ?) WHERE id = ?").run(count, widgetId);
  queueIndexChanges([widgetId]);
}

export interface ReactionKey {
  resourceId: string;
  resourceType: "widget" | "comment";
  widgetId: string;
  reactionType: string;
  value: string;
  uid: string;
}

// True when the row is new: adding twice keeps one.
export function insertReaction(r: ReactionKey, at: number): boolean {
  const result = statement(
    `INSERT OR IGNORE INTO reactions (resource_id, resource_type, widget_id, reaction_type, value, uid, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?)`,
  ).run(r.resourceId, r.resourceType, r.widgetId, r.reactionType, r.value, r.uid, at);
  return result.changes > 0;
}

export function deleteReaction(r: Omit<ReactionKey, "widgetId" | "resourceType">): void {
  statement("DELETE FROM reactions WHERE resource_id = ? AND reaction_type = ? AND value = ? AND uid = ?").run(
    r.resourceId,
    r.reactionType,
    r.value,
    r.uid,
  );
}

// Emoji to the uids that reacted with it, earliest first.
export function reactionsOf(resourceId: string, reactionType: string): Record<string, string[]> {
  const rows = statement(
    "SELECT value, uid FROM reactions WHERE resource_id = ? AND reaction_type = ? ORDER BY created_at, rowid",
  ).all(resourceId, reactionType) as { value: string; uid: string }[];
  const map: Record<string, string[]> = {};
  for (const row of rows) (map[row.value] ??= []).push(row.uid);
  return map;
}
