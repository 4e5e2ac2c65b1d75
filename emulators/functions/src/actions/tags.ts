// `dailyInit` GET_ALL_ORGANIZATION_TAGS and UPDATE_ALL_ORGANIZATION_TAGS: task tags are kept on the
// tasks themselves; the organization's tag list is derived from them, and a rename, recolour or
// removal in the tag editor is applied to every task of the organization that carries the tag.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { MAX_TAG_NAME_LENGTH } from "../framework/limits";
import { Payload, isObject, requireBoundedText, requireString } from "../framework/payload";
import { inTransaction } from "../store/db";
import { organizationWidgets, saveWidget, visibleWidgets } from "../store/widgets";
import { pushIndexChanges } from "../search_sync";

interface TagChange {
  name: string;
  color?: string;
  oldName?: string;
  removed: boolean;
}

const COLOR = /^#[0-9a-fA-F]{6}$/;
const MAX_CHANGES = 500;

function tagChange(value: unknown, at: string): TagChange {
  if (!isObject(value)) fail("invalid-argument", `${at} must be a tag object`);
  if (typeof value.name !== "string" || value.name === "")
    fail("invalid-argument", `${at}.name must be a non-empty text`);
  requireBoundedText(value, "name", MAX_TAG_NAME_LENGTH, `${at}.name`);
  if (value.color !== undefined && (typeof value.color !== "string" || !COLOR.test(value.color))) {
    fail("invalid-argument", `${at}.color must be "#" and six hexadecimal digits`);
  }
  const removed = value.removed === true;
  if (!removed && (typeof value.oldName !== "string" || value.oldName === "")) {
    fail("invalid-argument", `${at} needs oldName (changed) or removed: true`);
  }
  if (!removed) requireBoundedText(value, "oldName", MAX_TAG_NAME_LENGTH, `${at}.oldName`);
  return {
    name: value.name,
    color: value.color as string | undefined,
    oldName: value.oldName as string | undefined,
    removed,
  };
}

function tagChangesOf(payload: Payload): TagChange[] {
  const list = payload.tagsToUpdate;
  if (!Array.isArray(list) || list.length === 0)
    fail("invalid-argument", "tagsToUpdate must be a non-empty list of tags");
  if (list.length > MAX_CHANGES) fail("invalid-argument", `tagsToUpdate may hold at most ${MAX_CHANGES} tags`);
  return list.map((value, index) => tagChange(value, `tagsToUpdate[${index}]`));
}

function tagName(tag: unknown): string | undefined {
  return isObject(tag) && typeof tag.name === "string" ? tag.name : undefined;
}

// A changed tag is found by its previous name, a removed one by its name; tags of one name are one tag.
function applyChange(tags: unknown[], change: TagChange): unknown[] {
  if (change.removed) return tags.filter((tag) => tagName(tag) !== change.name);
  return tags.map((tag) =>
    tagName(tag) === change.oldName && isObject(tag)
      ? { ...tag, name: change.name, color: change.color ?? tag.color }
      : tag,
  );
}

// The new list, or null when no change touches this task.
function retagged(tags: unknown, changes: readonly TagChange[]): unknown[] | null {
  if (!Array.isArray(tags) || tags.length === 0) return null;
  const result = changes.reduce(applyChange, tags);
  return JSON.stringify(result) === JSON.stringify(tags) ? null : result;
}

export async function updateAllOrganizationTags(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = requireString(payload, "organizationId");
  const changes = tagChangesOf(payload);
  requireMember(organizationId, caller.uid);
  // The tag is the organization's, so private tasks carrying it change too; their edit time does not,
  // since nobody edited them.
  const changed = inTransaction(() => {
    const ids: string[] = [];
    for (const stored of organizationWidgets(organizationId)) {
      const taskTags = retagged(stored.record.taskTags, changes);
      if (taskTags === null) continue;
      saveWidget({ ...stored, record: { ...stored.record, taskTags } });
      ids.push(stored.id);
    }
    return ids;
  });
  if (changed.length > 0) await pushIndexChanges();
  return { success: true };
}

// One tag per name, as first met in the tasks the caller may see (newest task first).
export function getAllOrganizationTags(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "organizationId");
  requireMember(organizationId, caller.uid);
  const byName = new Map<string, unknown>();
  for (const stored of visibleWidgets(organizationId, caller.uid)) {
    const tags = stored.record.taskTags;
    if (!Array.isArray(tags)) continue;
    for (const tag of tags) {
      const name = tagName(tag);
      if (name !== undefined && !byName.has(name)) byName.set(name, tag);
    }
  }
  return { uniqueTaskTags: [...byName.values()] };
}
