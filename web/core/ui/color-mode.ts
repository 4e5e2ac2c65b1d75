// Takes over the preference the boot script published.
import { COLOR_MODE_GLOBAL, type ColorModeBoot } from './color-mode-boot';
import { useSharedState } from '../store/shared';

export function useColorMode() {
  return useSharedState('colorMode', () => {
    const boot = (window as unknown as Record<string, ColorModeBoot | undefined>)[COLOR_MODE_GLOBAL];
    return { preference: boot?.preference ?? 'dark', value: boot?.value ?? 'dark' };
  });
}
