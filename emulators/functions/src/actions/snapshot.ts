// MARKDOWN_SNAPSHOT: the caller's active organization as one Markdown text, made only of what the
// caller may read. Stored texts are written as text: their Markdown and HTML characters are escaped,
// so nothing a member typed becomes a link, a picture or markup in the reader's editor.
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
import { recentVisibleEntries, StoredWidget } from "../store/widgets";
import { ProfileAttributes } from "../store/profiles";
import { localDate, validZone } from "./activity";
import { builtInChannelName } from "./labels";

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

// A stored text as Markdown that reads as that text: one paragraph per paragraph, every character
// that Markdown or HTML would read as markup escaped.
function markdownText(text: string): string {
  return text
    .split(/\n{2,}/)
    .map((paragraph) =>
      paragraph
        .split("\n")
        .map((line) => escapeLine(line.trim()))
        .filter((line) => line !== "")
        .join("  \n"),
    )
    .filter((paragraph) => paragraph !== "")
    .join("\n\n");
}

// A stored text on one line (a heading, a name), as it reads.
function inline(text: string): string {
  return escapeLine(text.replace(/\s+/g, " ").trim());
}

function escapeLine(line: string): string {
  return line
    .replace(/[\\`*_{}[\]()#+\-!|~]/g, (c) => "\\" + c)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/^(\d+)([.)])/, "$1\\$2");
}

function memberName(row: MemberRow): string {
  const profile = row.profile ? (JSON.parse(row.profile) as ProfileAttributes) : {};
  const name = typeof profile.displayName === "string" && profile.displayName !== "" ? profile.displayName : null;
  return name ?? row.display_name ?? row.email ?? "Unknown";
}

function memberRole(row: MemberRow): string {
  const profile = row.profile ? (JSON.parse(row.profile) as ProfileAttributes) : {};
  return typeof profile.role === "string" ? profile.role : "";
}

function aboutSection(organizationId: string): string[] {
  const current = coreBehaviour(organizationId)[0];
  if (!isObject(current)) return [];
  const lines: string[] = [];
  for (const [field, heading] of [
    ["vision", "Vision"],
    ["values", "Values"],
  ]) {
    const value = current[field];
    if (typeof value === "string" && value.trim() !== "") lines.push(`## ${heading}`, "", markdownText(value), "");
  }
  const goals = Array.isArray(current.goals)
    ? current.goals.flatMap((g) => (isObject(g) && typeof g.label === "string" && g.label.trim() ? [g.label] : []))
    : [];
  if (goals.length > 0) lines.push("## Goals", "", ...goals.map((g) => `- ${inline(g)}`), "");
  return lines;
}

function membersSection(members: MemberRow[]): string[] {
  const rows = members.map((m) => {
    const role = memberRole(m);
    return `- **${inline(memberName(m))}**${role ? ` (${inline(role)})` : ""}`;
  });
  return ["## Members", "", ...rows, ""];
}

function entryTitle(stored: StoredWidget): string {
  const title = stored.record.title;
  if (typeof title === "string" && title.trim() !== "") return title;
  return stored.dailyType === "today" ? "Daily update" : "Untitled";
}

function entriesSection(
  entries: StoredWidget[],
  names: Map<string, string>,
  channels: Map<string, string>,
  zone: string,
  daysRange: number,
): string[] {
  const lines = [`## Recent entries (last ${daysRange} ${daysRange === 1 ? "day" : "days"})`, ""];
  if (entries.length === 0) lines.push("No entries.", "");
  for (const entry of entries) {
    const channel = entry.labelId ? (channels.get(entry.labelId) ?? builtInChannelName(entry.labelId)) : undefined;
    const meta = [
      names.get(entry.ownerId) ?? "Former member",
      localDate(entry.createdAt._seconds, zone),
      ...(channel ? [channel] : []),
    ];
    const text = typeof entry.record.contentAsString === "string" ? entry.record.contentAsString : "";
    lines.push(`### ${inline(entryTitle(entry))}`, "", `*${meta.map(inline).join(" · ")}*`, "");
    if (text.trim() !== "") lines.push(markdownText(text), "");
  }
  return lines;
}

export function markdownSnapshot(payload: Payload, caller: Caller): unknown {
  const options = optionsOf(payload);
  return inTransaction(() => {
    const organization = activeOrganizationOf(caller.uid);
    const organizationId = organization.id;
    const zone = validZone(organization.timezone);
    const members = membersWithProfiles(organizationId);
    const lines = [`# ${inline(organization.name)}`, "", ...aboutSection(organizationId)];
    if (options.includeMembers) lines.push(...membersSection(members));
    if (options.includeRecentEntries) {
      const since = Math.floor(Date.now() / 1000) - options.daysRange * DAY_SECONDS;
      const entries = recentVisibleEntries(organizationId, caller.uid, since, MAX_ENTRIES);
      const names = new Map(members.map((m) => [m.uid, memberName(m)]));
      const channels = new Map(
        visibleLabels(organizationId, caller.uid).map((l) => [l.id, typeof l.name === "string" ? l.name : ""]),
      );
      lines.push(...entriesSection(entries, names, channels, zone, options.daysRange));
    }
    return lines.join("\n").trimEnd() + "\n";
  });
}
