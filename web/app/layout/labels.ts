// The channel actions the side navigation offers; deleting itself belongs to the entries' channels.
export { deleteLabel } from '../../entries/channels/useLabels';

// The client builds these; the service stores none of them and refuses to change them.
const BUILT_IN_ACTIONLESS = ['__uncategorized', 'daily-update', 'private-meeting-notes'];

/**
 * "edit" and "delete" for channels the user may change, by the service's own rule: the owner, a
 * member, or anyone for an organization-wide channel; none for the built-in ones.
 */
export function channelActions(
  label: { id?: string; ownerId?: string; members?: string[]; visibility?: string },
  uid: string | undefined,
): Array<'edit' | 'delete'> {
  if (!label.id || BUILT_IN_ACTIONLESS.includes(label.id)) return [];
  const allowed =
    label.ownerId === uid || (uid !== undefined && label.members?.includes(uid)) || label.visibility === 'organization';
  return allowed ? ['edit', 'delete'] : [];
}
