// MARKDOWN_SNAPSHOT: the caller's active organization as one Markdown text, made only of what the
// caller may read; snapshot-markdown.ts writes it, with stored texts kept as text.
import { activeOrganizationOf, Caller } from "../framework/callable";
import {
  Payload,
  isObject,
  optionalBoolean,
  rejectUnknownKeys,
  requireObject,
  wholeNumber,
} from "../framework/payload";
import { inTransaction } from "../store/db";
import { coreBehaviour } from "../store/organizations";
import { membersWithProfiles, MemberRow } from "../store/members";
import { visibleLabels } from "../store/labels";
import { EntrySummary, recentVisibleEntries } from "../store/widgets";
import { ProfileAttributes } from "../store/profiles";
import { localDate, validZone } from "./activity";
import { builtInChannelName } from "./labels";
import { accountName } from "./profile";
import { SnapshotContent, SnapshotEntry, snapshotMarkdown } from "../snapshot-markdown";

const OPTIONS = ["includeMembers", "includeRecentEntries", "includeAIChats", "daysRange", "maxAIChats"];
const MAX_DAYS_RANGE = 365;
const MAX_AI_CHATS = 50;
// Entries in one snapshot: a busy team's fortnight, and a text the editor still shows at once.
const MAX_ENTRIES = 500;
const DAY_SECONDS = 86_400;

interface SnapshotOptions {
  includeMembers: boolean;
  includeRecentEntries: boolean;
  daysRange: number;
}

// An absent option takes the client's default.
function option(options: Record<string, unknown>, field: string, fallback: number, min: number, max: number) {
  return wholeNumber(options[field] ?? fallback, `options.${field}`, min, max);
}

function optionsOf(payload: Payload): SnapshotOptions {
  const options = requireObject(payload, "options");
  rejectUnknownKeys(options, "options", OPTIONS);
  // Absent options take the client's defaults.
  const flag = (field: string) => optionalBoolean(options, field, `options.${field}`) ?? true;
  const parsed = {
    includeMembers: flag("includeMembers"),
    includeRecentEntries: flag("includeRecentEntries"),
    daysRange: option(options, "daysRange", 7, 1, MAX_DAYS_RANGE),
  };
  // The service keeps no AI chats, so there are none to export; the option is still checked.
  flag("includeAIChats");
  option(options, "maxAIChats", 5, 0, MAX_AI_CHATS);
  return parsed;
}

function memberName(row: MemberRow): string {
  const profile = row.profile ? (JSON.parse(row.profile) as ProfileAttributes) : {};
  const name = typeof profile.displayName === "string" && profile.displayName !== "" ? profile.displayName : null;
  return name ?? accountName(row.display_name) ?? row.email ?? "Unknown";
}

function memberRole(row: MemberRow): string {
  const profile = row.profile ? (JSON.parse(row.profile) as ProfileAttributes) : {};
  return typeof profile.role === "string" ? profile.role : "";
}

// The organization's current vision, values and goals, as far as they are texts.
function about(organizationId: string): Pick<SnapshotContent, "vision" | "values" | "goals"> {
  const current = coreBehaviour(organizationId)[0];
  if (!isObject(current)) return { vision: "", values: "", goals: [] };
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  const goals = Array.isArray(current.goals)
    ? current.goals.flatMap((g) => (isObject(g) && typeof g.label === "string" ? [g.label] : []))
    : [];
  return { vision: text(current.vision), values: text(current.values), goals };
}

function entryTitle(entry: EntrySummary): string {
  const title = entry.title;
  if (title !== null && title.trim() !== "") return title;
  return entry.dailyType === "today" ? "Daily update" : "Untitled";
}

function entryOf(
  entry: EntrySummary,
  names: Map<string, string>,
  channels: Map<string, string>,
  zone: string,
): SnapshotEntry {
  const channel = entry.labelId ? (channels.get(entry.labelId) ?? builtInChannelName(entry.labelId)) : undefined;
  const meta = [
    names.get(entry.ownerId) ?? "Former member",
    localDate(entry.createdSeconds, zone),
    ...(channel ? [channel] : []),
  ];
  return { title: entryTitle(entry), meta, text: entry.contentAsString ?? "" };
}

export function markdownSnapshot(payload: Payload, caller: Caller): unknown {
  const options = optionsOf(payload);
  return inTransaction(() => {
    const organization = activeOrganizationOf(caller.uid);
    const organizationId = organization.id;
    const zone = validZone(organization.timezone);
    const members = membersWithProfiles(organizationId);
    const content: SnapshotContent = {
      organizationName: organization.name,
      ...about(organizationId),
      daysRange: options.daysRange,
    };
    if (options.includeMembers) content.members = members.map((m) => ({ name: memberName(m), role: memberRole(m) }));
    if (options.includeRecentEntries) {
      const since = Math.floor(Date.now() / 1000) - options.daysRange * DAY_SECONDS;
      const entries = recentVisibleEntries(organizationId, caller.uid, since, MAX_ENTRIES);
      const names = new Map(members.map((m) => [m.uid, memberName(m)]));
      const channels = new Map(
        visibleLabels(organizationId, caller.uid).map((l) => [l.id, typeof l.name === "string" ? l.name : ""]),
      );
      content.entries = entries.map((entry) => entryOf(entry, names, channels, zone));
    }
    return snapshotMarkdown(content);
  });
}
