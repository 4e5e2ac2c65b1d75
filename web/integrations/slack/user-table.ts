// The Slack user table's rules: which rows and in what order, and what the header box and a row's
// box do to the selection.
import type { SlackUser } from './slack-records';

const HIDDEN_USER = 'slackbot';

/** Linked users first, then by name in locale order; slackbot is never shown. */
export function tableRows(users: readonly SlackUser[]): SlackUser[] {
  return users
    .filter((user) => user.remoteUserName !== HIDDEN_USER)
    .sort((a, b) => {
      if (Boolean(a.internalUID) !== Boolean(b.internalUID)) return a.internalUID ? -1 : 1;
      return (a.remoteUserName ?? 'a').localeCompare(b.remoteUserName ?? 'b');
    });
}

/** The header box: every user of the list (a hidden slackbot too), or none. */
export function headerSelection(users: readonly SlackUser[], checked: boolean): string[] {
  return checked ? users.map((user) => user.remoteUserId) : [];
}

/** A row's box toggles its user; the header box is ticked exactly when the selection is as long as the list. */
export function toggledRow(
  users: readonly SlackUser[],
  selection: readonly string[],
  id: string,
): { selection: string[]; allSelected: boolean } {
  const next = selection.includes(id) ? selection.filter((other) => other !== id) : [...selection, id];
  return { selection: next, allSelected: next.length === users.length };
}
