// Who reacted, in words, for the tooltip over a reaction chip.

export const TOOLTIP_NAMES = 6;

/** "You" for the user, else the first word of the display name. */
export function reactorName(uid: string, currentUid: string | null, displayName: (uid: string) => string): string {
  if (uid === currentUid) return 'You';
  return displayName(uid).trim().split(/\s+/)[0] ?? '';
}

/**
 * The first six reacting users, comma-separated when more than two reacted, the last of all preceded by
 * " and ", then " and N more " when more than six, then " reacted with " and the emoji. Runs of blanks
 * are folded into one, as the page shows them.
 */
export function reactionTooltip(
  uids: readonly string[],
  emoji: string,
  currentUid: string | null,
  displayName: (uid: string) => string,
): string {
  const count = uids.length;
  let text = '';
  uids.slice(0, TOOLTIP_NAMES).forEach((uid, index) => {
    const isLast = index === count - 1;
    if (isLast && count > 1) text += ' and ';
    text += reactorName(uid, currentUid, displayName);
    if (count > 2 && !isLast) text += ', ';
  });
  if (count > TOOLTIP_NAMES) text += ` and ${count - TOOLTIP_NAMES} more `;
  text += ` reacted with ${emoji}`;
  return text.replace(/\s+/g, ' ').trim();
}

export interface ReactionChip {
  emoji: string;
  uids: string[];
  mine: boolean;
}

/** One chip per emoji with at least one user, sorted by the emoji's text. */
export function reactionChips(
  reactions: Record<string, string[]> | undefined,
  currentUid: string | null,
): ReactionChip[] {
  return Object.entries(reactions ?? {})
    .filter(([, uids]) => Array.isArray(uids) && uids.length > 0)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([emoji, uids]) => ({ emoji, uids, mine: currentUid !== null && uids.includes(currentUid) }));
}
