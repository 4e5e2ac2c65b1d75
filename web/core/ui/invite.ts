// "Invite" in pickers outside the entries: the entries offer how an invitation is made and shown,
// and the app's start-up has it offered.
export type OpenInvitation = () => Promise<boolean>;

let offered: OpenInvitation | null = null;

export function offerInvitation(open: OpenInvitation | null): void {
  offered = open;
}

/** True when an invitation was shared or shown; false while nothing offered one. */
export function openInvitation(): Promise<boolean> {
  return offered ? offered() : Promise.resolve(false);
}
