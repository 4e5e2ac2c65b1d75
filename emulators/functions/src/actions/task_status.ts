// The status ids a task may carry. They are stored data the client matches on (its `TaskStatusId`),
// so an id outside this list would be a task no status view ever shows.
import { fail } from "../framework/errors";
import { isObject } from "../framework/payload";

export const TASK_STATUS_IDS: readonly string[] = [
  "BACKLOG",
  "TODO",
  "IN_PROGRESS",
  "IN_REVIEW",
  "COMPLETED",
  "CANCELED",
];

function requireStatusId(value: unknown, field: string): void {
  if (typeof value !== "string" || !TASK_STATUS_IDS.includes(value)) {
    fail("invalid-argument", `${field} must be one of ${TASK_STATUS_IDS.join(", ")}`);
  }
}

// `properties.WORK.status.value` is an object with an `id`, or (in older records) the bare id.
export function checkWorkStatus(properties: Record<string, unknown> | undefined): void {
  const work = properties?.WORK;
  if (!isObject(work) || work.status === undefined || work.status === null) return;
  if (!isObject(work.status)) fail("invalid-argument", "properties.WORK.status must be an object");
  const value = work.status.value;
  if (value === undefined || value === null) return;
  if (isObject(value)) requireStatusId(value.id, "properties.WORK.status.value.id");
  else requireStatusId(value, "properties.WORK.status.value");
}
