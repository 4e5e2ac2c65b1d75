// The per-device user settings that the daily update follows ("halvorn-user-settings"). The profile
// page writes them. A field stored before it existed reads as false and stays missing from the record.
import { computed, ref } from 'vue';

export const USER_SETTINGS_KEY = 'halvorn-user-settings';

export interface UserSettings {
  mood: boolean;
  hours: boolean;
  tasks: boolean;
}

export const DEFAULT_USER_SETTINGS: UserSettings = { mood: false, hours: false, tasks: true };

export function readUserSettings(text: string | null): UserSettings {
  if (text === null) return { ...DEFAULT_USER_SETTINGS };
  try {
    const value: unknown = JSON.parse(text);
    if (!value || typeof value !== 'object') return { ...DEFAULT_USER_SETTINGS };
    const record = value as Record<string, unknown>;
    return { mood: record.mood === true, hours: record.hours === true, tasks: record.tasks === true };
  } catch {
    return { ...DEFAULT_USER_SETTINGS };
  }
}

const revision = ref(0);

/** Re-read after another part of the page changed the settings. */
export function userSettingsChanged(): void {
  revision.value += 1;
}

function storedRecord(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The text to store after `change`: the stored record with only the changed fields replaced. */
export function changedUserSettingsText(text: string | null, change: Partial<UserSettings>): string {
  return JSON.stringify({ ...(storedRecord(text) ?? DEFAULT_USER_SETTINGS), ...change });
}

export function updateUserSettings(change: Partial<UserSettings>): void {
  localStorage.setItem(USER_SETTINGS_KEY, changedUserSettingsText(localStorage.getItem(USER_SETTINGS_KEY), change));
  userSettingsChanged();
}

let followingOtherWindows = false;

/** Writes the defaults when nothing is stored, and follows changes another window of this origin makes. */
export function startUserSettings(): void {
  if (localStorage.getItem(USER_SETTINGS_KEY) === null) {
    localStorage.setItem(USER_SETTINGS_KEY, JSON.stringify(DEFAULT_USER_SETTINGS));
    userSettingsChanged();
  }
  if (followingOtherWindows || typeof window === 'undefined') return;
  followingOtherWindows = true;
  window.addEventListener('storage', (event) => {
    if (event.key === USER_SETTINGS_KEY || event.key === null) userSettingsChanged();
  });
}

export function useUserSettings() {
  return computed<UserSettings>(() => {
    void revision.value;
    try {
      return readUserSettings(localStorage.getItem(USER_SETTINGS_KEY));
    } catch {
      return { ...DEFAULT_USER_SETTINGS };
    }
  });
}
