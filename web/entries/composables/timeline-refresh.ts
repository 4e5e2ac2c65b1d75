// The reactions' refresh after a pull to refresh. The reaction cache registers its refresh here;
// without one there is nothing to refresh.
let refresher: (() => Promise<unknown>) | null = null;

export function setReactionsRefresher(next: (() => Promise<unknown>) | null): void {
  refresher = next;
}

export async function refreshReactions(): Promise<void> {
  await refresher?.();
}
