// Notifications the service writes for a member when someone else acts on what concerns them. The
// title is one of the fixed texts below: it never carries what a member typed.
import { isObject, isOneEmoji } from "../framework/payload";
import { newId } from "../store/ids";
import { memberUids, roleOf } from "../store/members";
import { insertNotification } from "../store/notifications";
import { StoredWidget, isVisibleTo } from "../store/widgets";
import { now, timestampFromMillis } from "../time";

export interface NotificationFields {
  type: "comment" | "reaction" | "task";
  resourceId: string;
  resourceType?: "widget" | "comment";
  title: string;
}

// Only a member who can still open the entry hears of it; nobody hears of their own doing.
export function notify(widget: StoredWidget, to: string, from: string, fields: NotificationFields): void {
  if (to === from || roleOf(widget.organizationId, to) === null || !isVisibleTo(widget, to)) return;
  insertNotification(
    newId(),
    widget.organizationId,
    to,
    { ...fields, organizationId: widget.organizationId, fromUid: from, createdAt: now() },
    Date.now(),
  );
}

// The reaction's emoji is named only when it is one emoji: a reaction's value is any short text.
export function reactionTitle(value: string, on: "widget" | "comment"): string {
  const what = on === "widget" ? "your post" : "your comment";
  return isOneEmoji(value) ? `Reacted ${value} to ${what}` : `Reacted to ${what}`;
}

function assignees(stored: StoredWidget | undefined): string[] {
  const properties = stored?.record.properties;
  const work = isObject(properties) ? properties.WORK : undefined;
  const assignee = isObject(work) ? work.assignee : undefined;
  const value = isObject(assignee) ? assignee.value : undefined;
  return Array.isArray(value) ? value.filter((uid): uid is string => typeof uid === "string") : [];
}

// Each member newly assigned to the task hears of it once; one who stays assigned does not again.
export function notifyNewAssignees(task: StoredWidget, before: StoredWidget | undefined, from: string): void {
  if (task.dailyType !== "task") return;
  const earlier = new Set(before?.dailyType === "task" ? assignees(before) : []);
  for (const uid of new Set(assignees(task))) {
    if (!earlier.has(uid))
      notify(task, uid, from, { type: "task", resourceId: task.id, title: "Assigned a task to you" });
  }
}

// A report the service's AI made reaches whoever may read it: its owner, or every member for the
// organization's own. Nobody caused it, so it names no sender.
export function notifyReport(report: { id: string; organizationId: string; ownerId: string | null }, at: number): void {
  const readers = report.ownerId === null ? memberUids(report.organizationId) : [report.ownerId];
  const title = report.ownerId === null ? "Your team's report is ready" : "Your report is ready";
  for (const uid of readers) {
    insertNotification(
      newId(),
      report.organizationId,
      uid,
      {
        type: "report",
        resourceId: report.id,
        organizationId: report.organizationId,
        title,
        createdAt: timestampFromMillis(at),
      },
      at,
    );
  }
}
