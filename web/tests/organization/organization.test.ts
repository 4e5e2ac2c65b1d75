// The organization's rules: the time-zone list, the attributes sent, the picture address, the
// invitation link and the member search.
import { describe, expect, it } from 'vitest';
import { searchMembers } from '../../organization/member-search';
import {
  TIME_ZONES,
  coreBehaviourOf,
  coreBehaviourToSend,
  formatExpiry,
  initialsBackground,
  initialsOf,
  invitationLink,
  organizationPicture,
  timeZoneList,
} from '../../organization/organization';

describe('the time-zone list', () => {
  it.each([
    ['a missing device zone is appended last', 'Europe/Prague', [...TIME_ZONES, 'Europe/Prague']],
    ['a listed device zone is not added twice', 'Europe/Berlin', [...TIME_ZONES]],
    ['a device without a zone adds nothing', '', [...TIME_ZONES]],
  ])('%s', (_, deviceZone, expected) => {
    expect(timeZoneList(deviceZone)).toEqual(expected);
  });

  it('holds the 22 fixed zones in their order', () => {
    expect(TIME_ZONES).toHaveLength(22);
    expect(TIME_ZONES[0]).toBe('Africa/Cairo');
    expect(TIME_ZONES.at(-1)).toBe('Pacific/Auckland');
  });
});

describe('the invitation link', () => {
  it.each([
    ['names the inviting user when one is signed in', 'uid-1', 'https://app.test/invitation?code=abc&referrerId=uid-1'],
    ['carries no referrer without a user', null, 'https://app.test/invitation?code=abc'],
    ['carries no referrer for an empty uid', '', 'https://app.test/invitation?code=abc'],
  ])('%s', (_, uid, expected) => {
    expect(invitationLink('https://app.test', 'abc', uid)).toBe(expected);
  });

  it('encodes the code and the uid', () => {
    expect(invitationLink('https://app.test', 'a&b=c', 'u/1?')).toBe(
      'https://app.test/invitation?code=a%26b%3Dc&referrerId=u%2F1%3F',
    );
  });

  it('shows the expiry as month, day, year and time in local time', () => {
    expect(formatExpiry(new Date(2026, 0, 5, 9, 7))).toBe('January 05 2026 09:07');
  });
});

describe('the attributes record', () => {
  it('drops goals with blank labels and keeps the ids of the others', () => {
    const record = {
      date: '2026-01-01T00:00:00.000Z',
      vision: 'v',
      values: 'w',
      goals: [
        { label: 'Ship', id: 'g1' },
        { label: '   ', id: 'g2' },
        { label: '', id: 'g3' },
        { label: ' Grow ', id: 'g4' },
      ],
    };
    expect(coreBehaviourToSend(record).goals).toEqual([
      { label: 'Ship', id: 'g1' },
      { label: ' Grow ', id: 'g4' },
    ]);
    expect(record.goals).toHaveLength(4);
  });

  it('reads the stored record as a copy, and a missing one as a new record', () => {
    const stored = { date: 'd', vision: 'v', values: 'w', goals: [{ label: 'a', id: 'g1' }] };
    const copy = coreBehaviourOf(stored);
    copy.goals[0]!.label = 'changed';
    expect(stored.goals[0]!.label).toBe('a');
    const now = new Date('2026-02-03T04:05:06.000Z');
    expect(coreBehaviourOf({}, now)).toEqual({ date: now.toISOString(), vision: '', values: '', goals: [] });
  });
});

describe("the organization's picture", () => {
  it.each([
    ['a built-in picture comes from the client', 'image-3.png', false, '/organization/image-3.png'],
    ['a stored picture is shown as it is', 'http://storage.test/o/icon.png', false, 'http://storage.test/o/icon.png'],
    ['no picture draws the initials', null, false, null],
    ['preferring the initials ignores the picture', 'image-1.png', true, null],
  ])('%s', (_, logoUrl, prefer, expected) => {
    expect(organizationPicture(logoUrl, prefer)).toBe(expected);
  });

  it.each([
    ['Team A', 'TA'],
    ['  ostrelle  ', 'OS'],
    ['Équipe du lundi matin', 'ÉD'],
    ['🚀 Rocket', '🚀R'],
    ['', ''],
  ])('draws %j as %j, in one colour for one name', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
    expect(initialsBackground(name)).toBe(initialsBackground(name));
    expect(initialsBackground(name)).toMatch(/^#[0-9a-f]{6}$/);
  });
});

describe('the member search', () => {
  const members = [
    { uid: '1', displayName: 'Ada Lovelace', email: 'ada@analytical.test' },
    { uid: '2', displayName: 'Bob Builder', email: 'bob@construction.test' },
    { uid: '3', displayName: 'Cleo', email: 'cleo@pharos.test' },
  ];
  it('finds a member by part of the e-mail address', () => {
    expect(searchMembers(members, 'construct').map((member) => member.uid)).toEqual(['2']);
  });
  it('lists everyone in the given order without a search', () => {
    expect(searchMembers(members, '  ').map((member) => member.uid)).toEqual(['1', '2', '3']);
  });
  it('puts the best match first', () => {
    expect(searchMembers(members, 'cleo').map((member) => member.uid)[0]).toBe('3');
  });
});
