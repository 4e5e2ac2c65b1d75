// The organizations page's join field: a pasted invitation link or a bare code becomes the address of
// the invitation page; anything else is refused.
import { describe, expect, it } from 'vitest';
import { invitationPathFrom } from '../../organization/invitation-address';

describe('invitationPathFrom', () => {
  it.each([
    ['a bare code', 'Ab3-x_9', '/invitation?code=Ab3-x_9'],
    ['a code with spaces around it', '  Ab3x9 \n', '/invitation?code=Ab3x9'],
    [
      'a link with a referrer',
      'https://app.example/invitation?code=Ab3x9&referrerId=uid42',
      '/invitation?code=Ab3x9&referrerId=uid42',
    ],
    ['a link from another host', 'http://127.0.0.1:4173/invitation?code=Ab3x9', '/invitation?code=Ab3x9'],
    ['a path only', '/invitation?code=Ab3x9', '/invitation?code=Ab3x9'],
    [
      'a link with an odd referrer',
      'https://a.example/invitation?code=Ab3x9&referrerId=a%26b',
      '/invitation?code=Ab3x9',
    ],
  ])('reads %s', (_, text, path) => {
    expect(invitationPathFrom(text)).toBe(path);
  });

  it.each([
    ['nothing', '   '],
    ['a link to another page', 'https://app.example/auth?code=Ab3x9'],
    ['a link without a code', 'https://app.example/invitation'],
    ['a code with odd characters', 'Ab3x9&admin=1'],
    ['text with spaces', 'join my team'],
  ])('refuses %s', (_, text) => {
    expect(invitationPathFrom(text)).toBeNull();
  });
});
