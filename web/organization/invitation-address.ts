// What a newcomer pastes to join a team: the whole invitation link (from any host, since links name
// the configured application address) or the bare code. Only the code and the referrer are kept, so
// nothing else from the pasted text reaches the address.
const CODE = /^[A-Za-z0-9_-]{1,128}$/;

export function invitationPathFrom(text: string): string | null {
  const input = text.trim();
  if (!input) return null;
  let code = input;
  let referrerId = '';
  if (input.includes('/') || input.includes('?')) {
    let url: URL;
    try {
      url = new URL(input, 'http://invitation.invalid');
    } catch {
      return null;
    }
    if (!url.pathname.endsWith('/invitation')) return null;
    code = url.searchParams.get('code')?.trim() ?? '';
    referrerId = url.searchParams.get('referrerId')?.trim() ?? '';
  }
  if (!CODE.test(code)) return null;
  const query = new URLSearchParams({ code });
  if (referrerId && CODE.test(referrerId)) query.set('referrerId', referrerId);
  return `/invitation?${query.toString()}`;
}
