// The organization's export as Markdown, from what the caller may read (actions/snapshot.ts
// gathers it). Stored texts are written as text: every character that Markdown or HTML would read
// as markup is escaped, so nothing a member typed becomes a heading, a list, a table, a link, a
// picture or markup in the reader's editor. No imports, so the web client's tests can render this
// through the client's own Markdown renderer.

export interface SnapshotEntry {
  title: string;
  /** Author, date and channel, in that order; the channel may be missing. */
  meta: string[];
  text: string;
}

export interface SnapshotContent {
  organizationName: string;
  vision: string;
  values: string;
  goals: string[];
  /** Absent when the members are not exported. */
  members?: { name: string; role: string }[];
  /** Absent when the entries are not exported. */
  entries?: SnapshotEntry[];
  daysRange: number;
}

// Markdown's punctuation: emphasis, code, links and pictures, headings (and setext underlines of
// "=" and "-"), list markers, tables, strikethrough and backslashes. Markup and entities become
// entities of their own.
const MARKDOWN_PUNCTUATION = /[\\`*_{}[\]()#+\-=!|~]/g;
const MARKUP = /[&<>]/;

// An export holds every line of hundreds of entries: each pass is skipped when it has nothing to do.
function escapeLine(line: string): string {
  let escaped = line.replace(MARKDOWN_PUNCTUATION, "\\$&");
  if (MARKUP.test(escaped)) escaped = escaped.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  // An ordered list item: "1." or "1)" at the start of a line.
  return escaped.replace(/^(\d+)([.)])/, "$1\\$2");
}

// Markdown ends a line at "\r" as at "\n", so a carriage return would start a line that is never
// escaped as one.
function lines(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

/** A stored text that reads as that text: one paragraph per paragraph, its lines kept. */
export function markdownText(text: string): string {
  return lines(text)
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

/** A stored text on one line (a heading, a name), as it reads. */
export function inline(text: string): string {
  return escapeLine(text.replace(/\s+/g, " ").trim());
}

export function snapshotMarkdown(content: SnapshotContent): string {
  const out = [`# ${inline(content.organizationName)}`, ""];
  for (const [value, heading] of [
    [content.vision, "Vision"],
    [content.values, "Values"],
  ] as const) {
    if (value.trim() !== "") out.push(`## ${heading}`, "", markdownText(value), "");
  }
  const goals = content.goals.filter((goal) => goal.trim() !== "");
  if (goals.length > 0) out.push("## Goals", "", ...goals.map((goal) => `- ${inline(goal)}`), "");
  if (content.members) {
    const rows = content.members.map(({ name, role }) => `- **${inline(name)}**${role ? ` (${inline(role)})` : ""}`);
    out.push("## Members", "", ...rows, "");
  }
  if (content.entries) {
    const days = content.daysRange;
    out.push(`## Recent entries (last ${days} ${days === 1 ? "day" : "days"})`, "");
    if (content.entries.length === 0) out.push("No entries.", "");
    for (const entry of content.entries) {
      out.push(`### ${inline(entry.title)}`, "", `*${entry.meta.map(inline).join(" · ")}*`, "");
      if (entry.text.trim() !== "") out.push(markdownText(entry.text), "");
    }
  }
  return out.join("\n").trimEnd() + "\n";
}
