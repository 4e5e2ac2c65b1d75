/** Whether this page runs inside the desktop program. Asked afresh on every call. */
export function isDesktopShell(): boolean {
  if (typeof window === 'undefined') return false;
  return window.__OSTRELLE_DESKTOP__ === true || window.__OSTRELLE_BRIDGE__ !== undefined;
}
