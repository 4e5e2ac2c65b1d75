// Shared states and functions of the organization layout: navigation visibility, slide-overs and
// theme. Plain shared refs, so every caller sees the same state. The window widths and the device are
// the device module's (`core/ui/device.ts`).
import { computed, markRaw, watch, type Component } from 'vue';
import { useSharedState } from '../store/shared';
import { useColorMode } from '../ui/color-mode';
import { MEDIUM_WIDTH, onWidthChange, windowWidth } from '../ui/device';

export const COLOR_MODE_KEY = 'ostrelle-color-mode';

// Narrowed past the width at which the navigation starts hidden: shown, it would cover the whole
// window (with no menu button on some pages), so it closes as on a fresh load, and comes back when
// the window is widened again.
let hiddenByNarrowing = false;
onWidthChange((previous, next) => {
  const navigation = useNavigationChats();
  if (previous > MEDIUM_WIDTH && next <= MEDIUM_WIDTH && navigation.visible.value) {
    navigation.hideNavigationChats();
    hiddenByNarrowing = true;
  } else if (previous <= MEDIUM_WIDTH && next > MEDIUM_WIDTH && hiddenByNarrowing) {
    navigation.visible.value = true;
    hiddenByNarrowing = false;
  }
});

export function useNavigationChats() {
  // Read once from the window; afterwards only the user and narrow-window navigation change it.
  const visible = useSharedState('showNavigationChats', () => windowWidth() > MEDIUM_WIDTH);
  return {
    visible,
    toggleNavigationChats: () => {
      visible.value = !visible.value;
    },
    hideNavigationChats: () => {
      visible.value = false;
    },
  };
}

export interface Slideout {
  id: string;
  title: string;
  component: Component;
  props: Record<string, unknown>;
  isOpen: boolean;
  headerComponent?: Component;
}

export function useSlideouts() {
  const slideouts = useSharedState<Slideout[]>('slideouts', () => []);
  const find = (id: string) => slideouts.value.find((entry) => entry.id === id);
  return {
    slideouts,
    // A known id reopens its panel with new props; its title and component stay as first given.
    openSlideout(
      id: string,
      title: string,
      component: Component,
      headerComponent?: Component,
      props: Record<string, unknown> = {},
    ) {
      const existing = find(id);
      if (existing) {
        existing.isOpen = true;
        existing.props = props;
        return;
      }
      slideouts.value.push({
        id,
        title,
        component: markRaw(component),
        headerComponent: headerComponent ? markRaw(headerComponent) : undefined,
        props,
        isOpen: true,
      });
    },
    closeSlideout(id: string) {
      const existing = find(id);
      if (existing) existing.isOpen = false;
    },
    removeSlideout(id: string) {
      slideouts.value = slideouts.value.filter((entry) => entry.id !== id);
    },
  };
}

export type ThemePreference = 'light' | 'dark' | 'system';

function systemPrefersDark(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-color-scheme: dark)').matches
    : false;
}

/** The resolved mode of a preference; "system" asks the operating system. */
export function resolveColorMode(preference: string, systemDark = systemPrefersDark()): 'light' | 'dark' {
  if (preference === 'system') return systemDark ? 'dark' : 'light';
  return preference === 'light' ? 'light' : 'dark';
}

/** The theme composable's dark test, from the preference and the resolved value. */
export function isDarkTheme(preference: string, value: string, inWindow = typeof window !== 'undefined'): boolean {
  if (!inWindow) return false;
  return preference === 'dark' || (preference === 'system' && value === 'dark');
}

function replaceModeClass(previous: string | undefined, next: string): void {
  const root = document.documentElement;
  if (previous) root.classList.remove(`${previous}-mode`);
  root.classList.add(`${next}-mode`);
}

function storePreference(preference: string): void {
  try {
    localStorage.setItem(COLOR_MODE_KEY, preference);
  } catch {
    // Storage can be refused (private mode); the mode still applies for this page.
  }
}

let colorModeWatched = false;

// Ties the colour mode's preference to its value, the root class and local storage, once per page.
function watchColorMode(): void {
  if (colorModeWatched || typeof window === 'undefined') return;
  colorModeWatched = true;
  const mode = useColorMode();
  watch(
    () => mode.value.preference,
    (preference) => {
      if ((mode.value as { forced?: boolean }).forced) return;
      mode.value.value = resolveColorMode(preference);
      storePreference(preference);
    },
  );
  watch(
    () => mode.value.value,
    (next, previous) => replaceModeClass(previous, next),
    { immediate: true },
  );
  window.matchMedia?.('(prefers-color-scheme: dark)').addEventListener?.('change', (event) => {
    if (mode.value.preference === 'system') mode.value.value = event.matches ? 'dark' : 'light';
  });
}

export function useTheme() {
  watchColorMode();
  const mode = useColorMode();
  const isDark = computed(() => isDarkTheme(mode.value.preference, mode.value.value));
  const initTheme = () => {
    if (typeof document === 'undefined') return;
    const root = document.documentElement;
    root.classList.toggle('dark', isDark.value);
    root.classList.toggle('ion-palette-dark', isDark.value);
  };
  watch(isDark, initTheme);
  return {
    theme: computed(() => mode.value.preference as ThemePreference),
    isDark,
    setTheme: (preference: ThemePreference) => {
      mode.value.preference = preference;
    },
    initTheme,
  };
}

/** Test hook: lets a fresh page set up the colour-mode watchers again. */
export function resetThemeWatchers(): void {
  colorModeWatched = false;
}
