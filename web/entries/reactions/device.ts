// Press gestures shared by the reaction bar and the comments; the device class is the core's
// device module's (`isDesktopDevice` in `core/ui/device.ts`).
import { onScopeDispose } from 'vue';

export const LONG_PRESS_MS = 400;
const MOVE_TOLERANCE_PX = 8;

/**
 * Pointer handlers telling a long press (held 400 ms) from a short one. A touch that moves cancels
 * both; lifting early is a short press.
 */
export function useLongPress(onLong: (event: PointerEvent) => void, onShort?: (event: PointerEvent) => void) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let start: { x: number; y: number } | null = null;
  let fired = false;
  const clear = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  onScopeDispose(clear);
  return {
    onPointerdown(event: PointerEvent) {
      if (event.button !== undefined && event.button > 0) return;
      fired = false;
      start = { x: event.clientX, y: event.clientY };
      clear();
      timer = setTimeout(() => {
        timer = undefined;
        fired = true;
        onLong(event);
      }, LONG_PRESS_MS);
    },
    onPointermove(event: PointerEvent) {
      if (!start || timer === undefined) return;
      if (Math.hypot(event.clientX - start.x, event.clientY - start.y) > MOVE_TOLERANCE_PX) {
        clear();
        start = null;
      }
    },
    onPointerup(event: PointerEvent) {
      const pending = timer !== undefined;
      clear();
      if (pending && start && !fired) onShort?.(event);
      start = null;
    },
    onPointercancel() {
      clear();
      start = null;
    },
    onPointerleave() {
      clear();
      start = null;
    },
  };
}
