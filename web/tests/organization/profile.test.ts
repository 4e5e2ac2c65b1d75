// The profile page's rules: the per-device user settings with partial records, which value a profile
// field shows, where the name starts, and the day a deletion request is carried out.
import { afterEach, describe, expect, it } from 'vitest';
import {
  USER_SETTINGS_KEY,
  changedUserSettingsText,
  readUserSettings,
  startUserSettings,
  updateUserSettings,
  useUserSettings,
  userSettingsChanged,
} from '../../entries/composables/user-settings';
import { deletionDay, exportNumberProblem, initialName, shownValue } from '../../organization/profile/profile-rules';

afterEach(() => {
  localStorage.clear();
  userSettingsChanged();
});

describe('user settings key', () => {
  it('writes the defaults when the key is missing and leaves a stored record as it is', () => {
    startUserSettings();
    expect(JSON.parse(localStorage.getItem(USER_SETTINGS_KEY)!)).toEqual({ mood: false, hours: false, tasks: true });
    localStorage.setItem(USER_SETTINGS_KEY, '{"mood":true}');
    startUserSettings();
    expect(localStorage.getItem(USER_SETTINGS_KEY)).toBe('{"mood":true}');
  });

  it.each([
    ['nothing stored', null, { mood: false, hours: false, tasks: true }],
    ['a record from before "tasks" existed', '{"mood":true,"hours":true}', { mood: true, hours: true, tasks: false }],
    ['an empty record', '{}', { mood: false, hours: false, tasks: false }],
    ['text that is not JSON', 'mood', { mood: false, hours: false, tasks: true }],
  ])('reads %s', (_name, text, expected) => {
    expect(readUserSettings(text)).toEqual(expected);
  });

  it.each([
    [
      'a partial record keeps its missing fields missing',
      '{"mood":true}',
      { hours: true },
      { mood: true, hours: true },
    ],
    ['nothing stored starts from the defaults', null, { mood: true }, { mood: true, hours: false, tasks: true }],
    ['a broken record starts from the defaults', '[1]', { tasks: false }, { mood: false, hours: false, tasks: false }],
  ])('on a change, %s', (_name, text, change, expected) => {
    expect(JSON.parse(changedUserSettingsText(text, change))).toEqual(expected);
  });

  it('a change is stored and read back at once', () => {
    localStorage.setItem(USER_SETTINGS_KEY, '{"hours":true}');
    const settings = useUserSettings();
    updateUserSettings({ mood: true });
    expect(settings.value).toEqual({ mood: true, hours: true, tasks: false });
    expect(JSON.parse(localStorage.getItem(USER_SETTINGS_KEY)!)).toEqual({ hours: true, mood: true });
  });

  it('follows a change that another window of the page made', () => {
    startUserSettings();
    const settings = useUserSettings();
    expect(settings.value.mood).toBe(false);
    localStorage.setItem(USER_SETTINGS_KEY, '{"mood":true,"hours":false,"tasks":true}');
    window.dispatchEvent(new StorageEvent('storage', { key: USER_SETTINGS_KEY }));
    expect(settings.value.mood).toBe(true);
  });
});

describe('profile fields', () => {
  it.each([
    ['the edited value first', 'Ada', 'Grace', 'Ada'],
    ['the profile when nothing is edited', '', 'Grace', 'Grace'],
    ['empty without either', '', undefined, ''],
    ['empty when the profile holds no text', '', 42, ''],
  ])('show %s', (_name, edited, stored, expected) => {
    expect(shownValue(edited, stored)).toBe(expected);
  });

  it.each([
    ['the profile name, so a saved name survives a reload', 'Saved Name', 'Account Name', 'Saved Name'],
    ['the account name without a profile name', '', 'Account Name', 'Account Name'],
    ['"Unknown" without either', undefined, null, 'Unknown'],
  ])('the name starts from %s', (_name, profileName, accountName, expected) => {
    expect(initialName(profileName, accountName)).toBe(expected);
  });
});

describe('deletion day', () => {
  it.each([
    ['1 March 2025 is carried out on March 31, 2025', new Date(2025, 2, 1, 9), 'March 31, 2025'],
    ['a request late in the year ends in the next one', new Date(2025, 11, 20, 23, 30), 'January 19, 2026'],
  ])('%s', (_name, requested, expected) => {
    expect(deletionDay({ doc: { requestedAt: { _seconds: requested.getTime() / 1000 } } })).toBe(expected);
  });

  it('is empty while nothing is pending', () => {
    expect(deletionDay({})).toBe('');
    expect(deletionDay(null)).toBe('');
  });
});

describe("the export's numbers", () => {
  it.each([
    ['daysRange', 1, null],
    ['daysRange', 365, null],
    ['daysRange', 0, 'Days Range must be a whole number from 1 to 365.'],
    ['daysRange', 366, 'Days Range must be a whole number from 1 to 365.'],
    ['daysRange', 7.5, 'Days Range must be a whole number from 1 to 365.'],
    ['daysRange', Number.NaN, 'Days Range must be a whole number from 1 to 365.'],
    ['maxAIChats', 0, null],
    ['maxAIChats', 50, null],
    ['maxAIChats', -1, 'Max AI Chats must be a whole number from 0 to 50.'],
    ['maxAIChats', 51, 'Max AI Chats must be a whole number from 0 to 50.'],
  ] as const)('%s %d', (field, value, expected) => {
    expect(exportNumberProblem(field, field === 'daysRange' ? 'Days Range' : 'Max AI Chats', value)).toBe(expected);
  });
});
