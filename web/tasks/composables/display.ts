// Page facts the task screens follow: the colour mode, the window width (followed on every resize)
// and the device kind from the start-up's detection.
import { computed, onScopeDispose, ref } from 'vue';
import { useColorMode } from '../../shell/ui/color-mode';
import { startupDevice } from '../../shell/ui/device';

export function useDarkMode() {
  const mode = useColorMode();
  return computed(() => mode.value.value === 'dark');
}

export function useWindowWidth() {
  const width = ref(typeof window === 'undefined' ? 1024 : window.innerWidth);
  if (typeof window !== 'undefined') {
    const follow = () => (width.value = window.innerWidth);
    window.addEventListener('resize', follow);
    onScopeDispose(() => window.removeEventListener('resize', follow));
  }
  return width;
}

/** True on a mobile device (phone), as the start-up's user-agent detection says. */
export function useIsMobileDevice() {
  const device = startupDevice();
  return computed(() => device?.isMobile ?? false);
}
