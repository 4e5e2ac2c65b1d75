// Comments and reactions (`dailyReactions`). The caller is always the verified login: the author of
// a comment and the reacting member come from the token, never from the payload.
import { fail } from "../framework/errors";
import { Caller, requireWritable } from "../framework/callable";
import {
  Payload,
  isObject,
  requireString,
  optionalString,
  boundedText,
  requireIdList,
  requireObject,
  documentOf,
} from "../framework/payload";
import { MAX_COMMENT_BYTES } from "../framework/limits";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { roleOf } from "../store/members";
import { findWidget, isVisibleTo, StoredWidget } from "../store/widgets";
import {
  StoredComment,
  commentCount,
  commentsOfWidget,
  deleteComment,
  deleteReaction,
  findComment,
  hasAnswers,
  insertComment,
  insertReaction,
  markCommentDeleted,
  reactionsOf,
  setWidgetCommentsCount,
  toComment,
  updateCommentText,
} from "../store/comments";
import { notify, reactionTitle } from "./notify";
import { pushIndexChanges } from "../search_sync";
import { now, nowSeconds } from "../time";

type ResourceKind = "widget" | "comment";
const KINDS: readonly ResourceKind[] = ["widget", "comment"];
// A reaction's value is any short text; the client sends one emoji.
const MAX_REACTION_LENGTH = 64;

// Also the check of every comment and reaction change: an archived organization's are read-only.
function canSee(stored: StoredWidget | undefined, uid: string): stored is StoredWidget {
  const seen = !!stored && roleOf(stored.organizationId, uid) !== null && isVisibleTo(stored, uid);
  if (seen) requireWritable(stored.organizationId);
  return seen;
}

// The entry the caller may read, or not-found: a foreign or hidden entry reads as missing.
function visibleWidget(id: string, uid: string): StoredWidget {
  const stored = findWidget(id);
  if (!canSee(stored, uid)) fail("not-found", `No entry with id ${id}`);
  return stored;
}

function visibleComment(id: string, uid: string): { comment: StoredComment; widget: StoredWidget } {
  const comment = findComment(id);
  const widget = comment ? findWidget(comment.widgetId) : undefined;
  if (!comment || !canSee(widget, uid)) fail("not-found", `No comment with id ${id}`);
  return { comment, widget };
}

function ownComment(id: string, uid: string): { comment: StoredComment; widget: StoredWidget } {
  const found = visibleComment(id, uid);
  if (found.comment.ownerId !== uid) fail("permission-denied", "Only the author may change this comment");
  return found;
}

function requireDocument(payload: Payload, field: string, name = field): Record<string, unknown> {
  const value = payload[field];
  if (!isObject(value)) fail("invalid-argument", `${name} must be a document`);
  return documentOf(value, name, MAX_COMMENT_BYTES).document;
}

function recount(widgetId: string): void {
  setWidgetCommentsCount(widgetId, commentCount(widgetId));
}

export async function addComment(payload: Payload, caller: Caller): Promise<unknown> {
  const draft = requireObject(payload, "newComment");
  const resourceId = requireString(draft, "resourceId", "newComment.resourceId");
  if (draft.resourceType !== undefined && draft.resourceType !== "widget") {
    fail("invalid-argument", 'newComment.resourceType must be "widget"');
  }
  const parentId = optionalString(draft, "parentId", "newComment.parentId") ?? null;
  const document = requireDocument(draft, "comment", "newComment.comment");
  const stored = inTransaction(() => {
    const widget = visibleWidget(resourceId, caller.uid);
    if (parentId !== null) {
      const parent = findComment(parentId);
      if (!parent || parent.widgetId !== widget.id)
        fail("invalid-argument", "parentId must be a comment of this entry");
    }
    const comment: StoredComment = {
      id: newId(),
      widgetId: widget.id,
      ownerId: caller.uid,
      parentId,
      comment: document,
      isDeleted: false,
      createdAt: now(),
    };
    insertComment(comment);
    recount(widget.id);
    notify(widget, widget.ownerId, caller.uid, {
      type: "comment",
      resourceId: widget.id,
      resourceType: "widget",
      title: parentId === null ? "Commented on your post" : "Replied to a comment on your post",
    });
    return comment;
  });
  await pushIndexChanges();
  return toComment(stored);
}

export function fetchComments(payload: Payload, caller: Caller): unknown {
  const widget = visibleWidget(requireString(payload, "resourceId"), caller.uid);
  return commentsOfWidget(widget.id).map(toComment);
}

// A comment that is gone, foreign or hidden answers null, so a stale link leads nowhere.
export function getComment(payload: Payload, caller: Caller): unknown {
  const comment = findComment(requireString(payload, "commentId"));
  if (!comment || !canSee(findWidget(comment.widgetId), caller.uid)) return null;
  return toComment(comment);
}

export function updateComment(payload: Payload, caller: Caller): unknown {
  const commentId = requireString(payload, "commentId");
  const document = requireDocument(payload, "comment");
  inTransaction(() => {
    const { comment } = ownComment(commentId, caller.uid);
    if (comment.isDeleted) fail("failed-precondition", "A deleted comment cannot be changed");
    updateCommentText(commentId, document, nowSeconds());
  });
  return { success: true };
}

export async function removeComment(payload: Payload, caller: Caller): Promise<unknown> {
  const commentId = requireString(payload, "commentId");
  inTransaction(() => {
    const { comment } = ownComment(commentId, caller.uid);
    // Answers keep their parent: a comment that has some is marked deleted and keeps its place.
    if (hasAnswers(comment)) markCommentDeleted(commentId, nowSeconds());
    else deleteComment(commentId);
    recount(comment.widgetId);
  });
  await pushIndexChanges();
  return { success: true };
}

export function markCommentAsDeleted(payload: Payload, caller: Caller): unknown {
  const commentId = requireString(payload, "commentId");
  inTransaction(() => {
    ownComment(commentId, caller.uid);
    markCommentDeleted(commentId, nowSeconds());
  });
  return { success: true };
}

interface ReactionTarget {
  resourceId: string;
  resourceType: ResourceKind;
  widget: StoredWidget;
  ownerId: string;
}

// A comment's entry is read from the comment itself, never from the request's mapped id.
function reactionTarget(reaction: Record<string, unknown>, uid: string): ReactionTarget {
  const resourceId = requireString(reaction, "resourceId", "reaction.resourceId");
  const resourceType = reaction.resourceType;
  if (!KINDS.includes(resourceType as ResourceKind))
    fail("invalid-argument", 'reaction.resourceType must be "widget" or "comment"');
  if (resourceType === "widget") {
    const widget = visibleWidget(resourceId, uid);
    return { resourceId, resourceType, widget, ownerId: widget.ownerId };
  }
  const { comment, widget } = visibleComment(resourceId, uid);
  if (comment.isDeleted) fail("failed-precondition", "A deleted comment takes no reactions");
  return { resourceId, resourceType: "comment", widget, ownerId: comment.ownerId };
}

function reactionFields(payload: Payload): { reaction: Record<string, unknown>; type: string; value: string } {
  const reaction = requireObject(payload, "reaction");
  const type = optionalString(reaction, "type", "reaction.type") ?? "emoji";
  const value = requireString(reaction, "value", "reaction.value");
  boundedText(reaction, "value", MAX_REACTION_LENGTH, "reaction.value");
  return { reaction, type, value };
}

function recordOf(
  resourceId: string,
  resourceType: ResourceKind | null,
  reactionType: string,
): Record<string, unknown> {
  return { resourceId, resourceType, reactionType, reactions: reactionsOf(resourceId, reactionType) };
}

export function addReaction(payload: Payload, caller: Caller): unknown {
  const { reaction, type, value } = reactionFields(payload);
  return inTransaction(() => {
    const target = reactionTarget(reaction, caller.uid);
    const added = insertReaction(
      {
        resourceId: target.resourceId,
        resourceType: target.resourceType,
        widgetId: target.widget.id,
        reactionType: type,
        value,
        uid: caller.uid,
      },
      Date.now(),
    );
    if (added) {
      notify(target.widget, target.ownerId, caller.uid, {
        type: "reaction",
        resourceId: target.resourceId,
        resourceType: target.resourceType,
        title: reactionTitle(value, target.resourceType),
      });
    }
    return recordOf(target.resourceId, target.resourceType, type);
  });
}

// Removes only the caller's own reaction; removing one that is not there changes nothing.
export function removeReaction(payload: Payload, caller: Caller): unknown {
  const { reaction, type, value } = reactionFields(payload);
  return inTransaction(() => {
    const target = reactionTarget(reaction, caller.uid);
    deleteReaction({ resourceId: target.resourceId, reactionType: type, value, uid: caller.uid });
    return recordOf(target.resourceId, target.resourceType, type);
  });
}

// The resource behind an id, whatever kind the request named: entry ids and comment ids never meet.
function resourceKindOf(id: string, uid: string): ResourceKind | null {
  const widget = findWidget(id);
  if (widget) return canSee(widget, uid) ? "widget" : null;
  const comment = findComment(id);
  if (comment) return canSee(findWidget(comment.widgetId), uid) ? "comment" : null;
  return null;
}

// Every asked id gets a record; one without reactions, or one the caller may not see, an empty one.
export function fetchReactions(payload: Payload, caller: Caller): unknown {
  const reactionType = optionalString(payload, "reactionType") ?? "emoji";
  const reply: Record<string, unknown> = {};
  if (payload.resourceIds !== undefined) {
    for (const id of requireIdList(payload, "resourceIds", true)) {
      const kind = resourceKindOf(id, caller.uid);
      reply[id] = kind
        ? recordOf(id, kind, reactionType)
        : { resourceId: id, resourceType: null, reactionType, reactions: {} };
    }
  }
  if (payload.mappedResourceIds !== undefined) {
    for (const widgetId of requireIdList(payload, "mappedResourceIds", true)) {
      if (!canSee(findWidget(widgetId), caller.uid)) continue;
      for (const comment of commentsOfWidget(widgetId))
        reply[comment.id] = recordOf(comment.id, "comment", reactionType);
    }
  }
  if (payload.resourceIds === undefined && payload.mappedResourceIds === undefined) {
    fail("invalid-argument", "resourceIds or mappedResourceIds must list the resources");
  }
  return reply;
}
