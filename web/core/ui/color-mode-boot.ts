// Runs inline in the built page before anything else, so the first paint has the right theme.
// It must stay self-contained: the build inlines its source text.

export interface ColorModeBoot {
  preference: string;
  value: string;
  getColorScheme(): string;
  addColorScheme(value: string): void;
  removeColorScheme(value: string): void;
}

export const COLOR_MODE_STORAGE_KEY = 'ostrelle-color-mode';
export const COLOR_MODE_GLOBAL = '__OSTRELLE_COLOR_MODE__';

export function bootColorMode(w: Window, storageKey: string, globalName: string): void {
  const root = w.document.documentElement;
  let preference: string | null = null;
  try {
    preference = w.localStorage.getItem(storageKey);
  } catch {
    preference = null;
  }
  preference = preference || 'dark';
  const getColorScheme = (): string => {
    if (typeof w.matchMedia !== 'function') return 'dark';
    if (w.matchMedia('(prefers-color-scheme: dark)').matches) return 'dark';
    if (w.matchMedia('(prefers-color-scheme: light)').matches) return 'light';
    return 'dark';
  };
  let value = preference === 'system' ? getColorScheme() : preference;
  const forced = root.getAttribute('data-color-mode-forced');
  if (forced) value = forced;
  const addColorScheme = (scheme: string): void => root.classList.add(scheme + '-mode');
  const removeColorScheme = (scheme: string): void => root.classList.remove(scheme + '-mode');
  addColorScheme(value);
  (w as unknown as Record<string, ColorModeBoot>)[globalName] = {
    preference,
    value,
    getColorScheme,
    addColorScheme,
    removeColorScheme,
  };
}

/** The inline script text the build places in the built page. */
export function colorModeBootScript(): string {
  return `(${bootColorMode.toString()})(window, ${JSON.stringify(COLOR_MODE_STORAGE_KEY)}, ${JSON.stringify(COLOR_MODE_GLOBAL)});`;
}
