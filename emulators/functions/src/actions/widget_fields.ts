// The fields of an entry or task that other members' screens read, checked before anything is
// stored: their types and lengths, and that the people and the channel they name belong to the
// entry's organization.
import { fail } from "../framework/errors";
import { MAX_TAGS_PER_TASK, MAX_TAG_NAME_LENGTH, MAX_TITLE_LENGTH } from "../framework/limits";
import { Payload, boundedText, isObject, requireBoundedText } from "../framework/payload";
import { findLabel } from "../store/label-changes";
import { roleOf } from "../store/members";
import { StoredWidget } from "../store/widgets";

const COLOR = /^#[0-9a-fA-F]{6}$/;

function checkTaskTags(tags: unknown): void {
  if (tags === undefined || tags === null) return;
  if (!Array.isArray(tags)) fail("invalid-argument", "taskTags must be a list of tags");
  if (tags.length > MAX_TAGS_PER_TASK) fail("invalid-argument", `taskTags may hold at most ${MAX_TAGS_PER_TASK} tags`);
  tags.forEach((tag: unknown, index) => {
    const at = `taskTags[${index}]`;
    if (!isObject(tag)) fail("invalid-argument", `${at} must be a tag object`);
    // Empty for a moment while the tag editor's field is typed into.
    requireBoundedText(tag, "name", MAX_TAG_NAME_LENGTH, `${at}.name`);
    if (tag.id !== undefined && typeof tag.id !== "string") fail("invalid-argument", `${at}.id must be a text`);
    if (tag.color !== undefined && tag.color !== null && (typeof tag.color !== "string" || !COLOR.test(tag.color)))
      fail("invalid-argument", `${at}.color must be "#" and six hexadecimal digits`);
  });
}

function assigneesOf(properties: unknown): unknown {
  if (!isObject(properties) || !isObject(properties.WORK)) return undefined;
  const assignee = properties.WORK.assignee;
  return isObject(assignee) ? assignee.value : assignee;
}

// Every assignee must belong to the organization. One already on the task stays, so that an edit
// never fails on a list the caller did not change.
function checkAssignees(properties: unknown, organizationId: string, stored?: StoredWidget): void {
  const value = assigneesOf(properties);
  if (value === undefined || value === null) return;
  const name = "properties.WORK.assignee";
  if (!Array.isArray(value) || value.some((uid) => typeof uid !== "string"))
    fail("invalid-argument", `${name} must hold a list of uids`);
  const kept = stored ? assigneesOf(stored.record.properties) : undefined;
  const stranger = (value as string[]).find(
    (uid) => !(Array.isArray(kept) && kept.includes(uid)) && roleOf(organizationId, uid) === null,
  );
  if (stranger !== undefined)
    fail("invalid-argument", `${name} must hold only members of the organization, not "${stranger}"`);
}

// The channel named by the entry: a channel id, and never another organization's channel.
function checkLabel(attributes: unknown, organizationId: string): void {
  if (!isObject(attributes) || attributes.label === undefined || attributes.label === null) return;
  const id = attributes.label;
  if (typeof id !== "string") fail("invalid-argument", "attributes.label must be a channel id");
  const label = findLabel(id);
  if (label && label.organizationId !== organizationId)
    fail("permission-denied", "attributes.label is a channel of another organization");
}

// `stored` is the entry being updated, when it is an update.
export function checkEntryFields(payload: Payload, organizationId: string, stored?: StoredWidget): void {
  boundedText(payload, "title", MAX_TITLE_LENGTH);
  if (payload.dueDate !== undefined && payload.dueDate !== null && typeof payload.dueDate !== "string")
    fail("invalid-argument", "dueDate must be a text or null");
  checkTaskTags(payload.taskTags);
  checkAssignees(payload.properties, organizationId, stored);
  checkLabel(payload.attributes, organizationId);
}
