import { afterEach, describe, expect, it } from 'vitest';
import { COLOR_MODE_STORAGE_KEY, colorModeBootScript } from '../core/ui/color-mode-boot';

// The OS preference: jsdom has no media queries, so the test supplies them.
function osPrefers(scheme: 'light' | 'dark' | 'none') {
  window.matchMedia = ((query: string) => ({
    matches: scheme !== 'none' && query === `(prefers-color-scheme: ${scheme})`,
    media: query,
  })) as unknown as typeof window.matchMedia;
}

function runBootScript() {
  // The very text the build inlines into the built page.
  new Function(colorModeBootScript())();
  return document.documentElement.className;
}

describe('colour-mode boot script', () => {
  afterEach(() => {
    document.documentElement.className = 'dark';
    document.documentElement.removeAttribute('data-color-mode-forced');
    localStorage.clear();
  });

  it.each([
    ['no stored preference', null, 'light', 'dark-mode'],
    ['"system" with a light OS', 'system', 'light', 'light-mode'],
    ['"system" with a dark OS', 'system', 'dark', 'dark-mode'],
    ['"system" when neither matches', 'system', 'none', 'dark-mode'],
    ['a stored "light"', 'light', 'dark', 'light-mode'],
  ])('with %s', (_name, stored, os, expected) => {
    if (stored) localStorage.setItem(COLOR_MODE_STORAGE_KEY, stored);
    osPrefers(os as 'light' | 'dark' | 'none');
    expect(runBootScript().split(' ')).toContain(expected);
    const published = (window as unknown as Record<string, { preference: string; value: string }>)
      .__OSTRELLE_COLOR_MODE__;
    expect(published?.preference).toBe(stored ?? 'dark');
  });

  it('lets the forced attribute win', () => {
    localStorage.setItem(COLOR_MODE_STORAGE_KEY, 'light');
    document.documentElement.setAttribute('data-color-mode-forced', 'dark');
    osPrefers('light');
    expect(runBootScript().split(' ')).toEqual(['dark', 'dark-mode']);
  });
});
