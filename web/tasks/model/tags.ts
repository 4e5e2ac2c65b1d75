// The tag editor's rules, on plain lists: creating, adding, renaming, deleting and the changed-tag
// list. The lists are changed in place because the organization's list is one shared list.
import type { TaskTag } from './task';

export type ChangedTag = TaskTag & ({ oldName: string; removed?: never } | { removed: true; oldName?: never });

export const TAG_TOASTS = {
  empty: "Tag name can't be empty",
  existsInOrganization: 'Cannot add tag with a name that already exists',
  existsInTask: 'Tag already exists in task tags',
  renamed: 'Tag name already exists. Appended "1" to make it unique.',
} as const;

export type TagResult = { ok: true; tag: TaskTag } | { ok: false; warning: string };

const MAX_COLOR = 16777215;

/** "#" and six lower-case hexadecimal digits of a random number below 16777215, not yet taken. */
export function randomTagColor(taken: readonly TaskTag[], random: () => number = Math.random): string {
  const used = new Set(taken.map((tag) => tag.color?.toLowerCase()));
  for (;;) {
    const color = `#${Math.floor(random() * MAX_COLOR)
      .toString(16)
      .padStart(6, '0')}`;
    if (!used.has(color)) return color;
  }
}

export function randomTagId(): string {
  return crypto.randomUUID();
}

const sameName = (name: string) => (tag: TaskTag) => tag.name === name;

/**
 * Creates a tag from the typed text: trimmed, not empty, not an organization tag's name. The one new
 * record goes into both lists, so later changes to it show in both.
 */
export function createTag(
  text: string,
  taskTags: TaskTag[],
  organizationTags: TaskTag[],
  makeColor: () => string = () => randomTagColor(organizationTags),
  makeId: () => string = randomTagId,
): TagResult {
  const name = text.trim();
  if (name === '') return { ok: false, warning: TAG_TOASTS.empty };
  if (organizationTags.some(sameName(name))) return { ok: false, warning: TAG_TOASTS.existsInOrganization };
  const tag: TaskTag = { id: makeId(), name, color: makeColor() };
  organizationTags.push(tag);
  taskTags.push(tag);
  return { ok: true, tag };
}

/** Adds a copy of an organization tag to the task, unless the task has a tag of that name. */
export function addTagToTask(tag: TaskTag, taskTags: TaskTag[]): TagResult {
  if (taskTags.some(sameName(tag.name))) return { ok: false, warning: TAG_TOASTS.existsInTask };
  const copy = { ...tag, oldId: tag.id };
  taskTags.push(copy);
  return { ok: true, tag: copy };
}

export function removeTagFromTask(name: string, taskTags: TaskTag[]): void {
  const index = taskTags.findIndex(sameName(name));
  if (index >= 0) taskTags.splice(index, 1);
}

/** Renames the organization tag and the task's tag of its old name, as the user types. */
export function renameTag(tag: TaskTag, name: string, taskTags: TaskTag[]): void {
  const oldName = tag.name;
  const inTask = taskTags.find(sameName(oldName));
  tag.name = name;
  if (inTask && inTask !== tag) inTask.name = name;
}

/**
 * After typing stops: a tag whose name another tag (by a different id) already has gets "1" appended.
 * Returns whether any name was changed.
 */
export function makeNamesUnique(checked: readonly TaskTag[], taskTags: TaskTag[], organizationTags: TaskTag[]) {
  let changed = false;
  for (const tag of checked) {
    const clash = [...taskTags, ...organizationTags].some(
      (other) => other !== tag && other.name === tag.name && other.id !== tag.id,
    );
    if (clash) {
      tag.name = `${tag.name}1`;
      changed = true;
    }
  }
  return changed;
}

/** Deletes a tag (by name) from the organization list and from the task's tags. */
export function deleteTag(name: string, taskTags: TaskTag[], organizationTags: TaskTag[]): void {
  removeTagFromTask(name, taskTags);
  const index = organizationTags.findIndex(sameName(name));
  if (index >= 0) organizationTags.splice(index, 1);
}

/**
 * The tags changed against the baseline: first those present in both with another name or colour
 * (with the baseline name as `oldName`), in list order; then the baseline tags gone from the list
 * (with `removed`), in baseline order. Tags created since the baseline are no part of it.
 */
export function computeChangedTags(baseline: readonly TaskTag[], current: readonly TaskTag[]): ChangedTag[] {
  const changed: ChangedTag[] = [];
  for (const tag of current) {
    const before = baseline.find((old) => old.id === tag.id);
    if (before && (before.name !== tag.name || before.color !== tag.color)) {
      changed.push({ ...tag, oldName: before.name });
    }
  }
  for (const old of baseline) {
    if (!current.some((tag) => tag.id === old.id)) changed.push({ ...old, removed: true });
  }
  return changed;
}

/** The editor's list: the organization tags whose name holds the text, the task's tags first, then by name. */
export function filterTags(organizationTags: readonly TaskTag[], taskTags: readonly TaskTag[], text: string) {
  const needle = text.trim().toLowerCase();
  const inTask = (tag: TaskTag) => taskTags.some(sameName(tag.name));
  return organizationTags
    .filter((tag) => tag.name.toLowerCase().includes(needle))
    .sort((a, b) => Number(inTask(b)) - Number(inTask(a)) || a.name.localeCompare(b.name));
}
