// Which channels a member may see, and so read and write entries in: every channel of the
// organization, except that a private one belongs to its owner and members alone. The conditions
// below read the user's uid from the named parameter @uid.
import { statement } from "./db";

// True when the channel row `alias` admits @uid.
export function channelAdmitsSql(alias: string): string {
  return `(${alias}.visibility <> 'private' OR ${alias}.owner_id = @uid
    OR EXISTS (SELECT 1 FROM json_each(${alias}.members) WHERE value = @uid))`;
}

// True when the entry row `alias` is in no stored private channel that shuts @uid out. Built-in
// channels are not stored, and their entries carry their own permissions.
export function entryChannelAdmitsSql(alias: string): string {
  return `NOT EXISTS (SELECT 1 FROM labels channel WHERE channel.id = ${alias}.label_id
    AND NOT ${channelAdmitsSql("channel")})`;
}

export function channelAdmits(labelId: string | null, uid: string): boolean {
  if (labelId === null) return true;
  const row = statement(`SELECT 1 AS shut FROM labels WHERE id = @labelId AND NOT ${channelAdmitsSql("labels")}`).get({
    labelId,
    uid,
  });
  return row === undefined;
}

// The owner and members of a private channel, or null for any other channel.
export function privateChannelReaders(labelId: string | null): string[] | null {
  if (labelId === null) return null;
  const row = statement("SELECT owner_id, members FROM labels WHERE id = ? AND visibility = 'private'").get(labelId) as
    { owner_id: string; members: string } | undefined;
  if (!row) return null;
  return [...new Set([row.owner_id, ...(JSON.parse(row.members) as string[])])];
}
