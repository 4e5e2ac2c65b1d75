// The per-device user settings that the daily update follows ("halvorn-user-settings"). The profile
// page writes them; here they are only read. A field stored before it existed reads as false.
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
