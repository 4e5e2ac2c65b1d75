import { describe, expect, it } from 'vitest';
import { assigneeCandidates, toggleEveryone } from '../../tasks/model/assignees';
import { fuzzyScore } from '../../core/model/fuzzy';
import {
  dateToPickerValue,
  dueDateLabel,
  dueDateText,
  parseDueDate,
  pickerValueToDate,
  relativeTime,
} from '../../tasks/model/status';

const people = [
  { uid: 'ada', displayName: 'Ada Lovelace', email: 'ada@analytical.engine' },
  { uid: 'alan', displayName: 'Alan Turing', email: 'alan@bletchley.park' },
  { uid: 'grace', displayName: 'Grace Hopper', email: 'grace@navy.mil' },
  { uid: 'bot', displayName: 'Service', email: 'System@Ostrelle.app' },
];

describe('fuzzy assignee search', () => {
  it.each([
    ['', ['ada', 'alan', 'grace']],
    // Exact first; the "ace" of Lovelace is two edits from "grace" (0.4), still a match.
    ['grace', ['grace', 'ada']],
    // One typo in five letters is well inside the threshold.
    ['turnig', ['alan']],
    // The position of the match does not count: a surname deep in the name matches like a prefix.
    ['hopper', ['grace']],
    ['bletchley', ['alan']],
    // Best match first: exact for Ada, one edit for Alan ("ala"); Grace is two edits off (0.67).
    ['ada', ['ada', 'alan']],
    ['zzzzzz', []],
  ])('%j finds %j, and never the system account', (search, expected) => {
    expect(assigneeCandidates(people, search, 'system@ostrelle.app').map((p) => p.uid)).toEqual(expected);
  });

  it.each([
    ['abc', 'xxabcxx', 0],
    ['abcd', 'abxd', 0.25],
    ['abcd', 'zzzz', 1],
  ])('scores %j in %j as %d', (pattern, text, score) => {
    expect(fuzzyScore(pattern, text)).toBe(score);
  });

  it('"Everyone" twice selects all the candidates, then none; with a search only the matches', () => {
    const all = assigneeCandidates(people, '', 'system@ostrelle.app');
    const once = toggleEveryone([], all);
    expect(once).toEqual(['ada', 'alan', 'grace']);
    expect(toggleEveryone(once, all)).toEqual([]);
    const matching = assigneeCandidates(people, 'hopper', 'system@ostrelle.app');
    expect(toggleEveryone(['ada'], matching)).toEqual(['grace']);
  });
});

describe('due date text', () => {
  it.each(['2025-05-07', '2024-02-29', '2025-12-31', '2026-03-29'])(
    'a picked day %s is stored as the local date text and reads back as that day',
    (picked) => {
      const day = pickerValueToDate(picked)!;
      const text = dueDateText(day)!;
      expect(text).toBe(day.toString());
      expect(text).toMatch(/^\w{3} \w{3} \d{2} \d{4} 00:00:00 GMT[+-]\d{4}/);
      expect(dateToPickerValue(parseDueDate(text)!)).toBe(picked);
    },
  );

  it.each([
    [null, null],
    ['', null],
    ['not a date', null],
    ['Wed May 07 2025 00:00:00 GMT+0200 (Central European Summer Time)', 'May 07'],
  ])('%j shows as %j', (stored, label) => {
    // The label is of the local day; this zone is UTC+14, so the CEST midnight is still 7 May.
    expect(dueDateLabel(stored)).toBe(label);
  });

  it('clearing gives null', () => {
    expect(dueDateText(pickerValueToDate(null))).toBeNull();
  });
});

describe('relative time', () => {
  const now = new Date('2026-06-01T12:00:00Z');
  const ago = (seconds: number) => relativeTime(now.getTime() / 1000 - seconds, now);
  it.each([
    [10, 'a few seconds ago'],
    [60, 'a minute ago'],
    [5 * 60, '5 minutes ago'],
    [60 * 60, 'an hour ago'],
    [5 * 3600, '5 hours ago'],
    [30 * 3600, 'a day ago'],
    [3 * 86400, '3 days ago'],
    [40 * 86400, 'a month ago'],
    [400 * 86400, 'a year ago'],
    [3 * 365 * 86400, '3 years ago'],
  ])('%d seconds: %s', (seconds, words) => {
    expect(ago(seconds)).toBe(words);
  });
});
