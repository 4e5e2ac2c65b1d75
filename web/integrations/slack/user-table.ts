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

/** A row's box toggles its user; the header box is ticked exactly when every user of the list is selected. */
export function toggledRow(
  users: readonly SlackUser[],
  selection: readonly string[],
  id: string,
): { selection: string[]; allSelected: boolean } {
  const next = selection.includes(id) ? selection.filter((other) => other !== id) : [...selection, id];
  return { selection: next, allSelected: allSelected(users, next) };
}

/**
 * The selection the page starts from for an installation: the members it has taken, or, when it has
 * taken none yet (just installed), every user of the workspace, as the ticked header box says.
 */
export function initialSelection(
  users: readonly SlackUser[],
  installation: { id?: string; selectedMembersIds?: readonly string[] } | undefined,
): string[] {
  const taken = installation?.selectedMembersIds ?? [];
  return taken.length > 0 ? [...taken] : users.map((user) => user.remoteUserId);
}

/** Whether the header box is ticked: every user of the list is in the selection. */
export function allSelected(users: readonly SlackUser[], selection: readonly string[]): boolean {
  const chosen = new Set(selection);
  return users.length > 0 && users.every((user) => chosen.has(user.remoteUserId));
}
