// Page facts the task screens follow: the colour mode and the device kind from the start-up's
// detection. The window's width tests are the core's (`core/ui/device.ts`).
import { computed } from 'vue';
import { useColorMode } from '../../core/ui/color-mode';
import { startupDevice } from '../../core/ui/device';

export function useDarkMode() {
  const mode = useColorMode();
  return computed(() => mode.value.value === 'dark');
}

/** True on a mobile device (phone), as the start-up's user-agent detection says. */
export function useIsMobileDevice() {
  const device = startupDevice();
  return computed(() => device?.isMobile ?? false);
}
