// The one module for the window's breakpoints and the device: the phone width (640 px), the medium
// width (768 px), the window-width tests, and the device kind from the user agent, which the
// start-up detects once and provides to components as `$device`.
import { getCurrentInstance, ref } from 'vue';
import type { RuntimeConfig } from '../config/runtime';

/** At most this wide, a window is a phone's: sheets instead of popovers, animated modals. */
export const PHONE_WIDTH = 640;
/** The medium breakpoint: the side navigation starts hidden at or below it. */
export const MEDIUM_WIDTH = 768;

type WidthListener = (previous: number, next: number) => void;
const widthListeners: WidthListener[] = [];

// The last width a resize reported: reading it makes the width tests below reactive, so layouts
// that depend on them follow a window that is resized after the page was drawn.
const resizedWidth = ref(0);
let resizeWatched = false;

function watchResize(): void {
  if (resizeWatched || typeof window === 'undefined') return;
  resizeWatched = true;
  resizedWidth.value = window.innerWidth;
  window.addEventListener('resize', () => {
    const previous = resizedWidth.value;
    const next = window.innerWidth;
    resizedWidth.value = next;
    for (const listener of widthListeners) listener(previous, next);
  });
}

/** Called on every resize with the width before and after it. */
export function onWidthChange(listener: WidthListener): void {
  widthListeners.push(listener);
}

/** The window's width (0 without a window), reactive to resizes. */
export function windowWidth(): number {
  if (typeof window === 'undefined') return 0;
  watchResize();
  void resizedWidth.value;
  return window.innerWidth;
}

/** True when the window is at most `width` px wide (a phone's, by default). */
export function isPhoneWidth(width = PHONE_WIDTH): boolean {
  return windowWidth() <= width;
}

/** Narrower than the medium breakpoint (or than `width`). */
export function isNarrowWindow(width = MEDIUM_WIDTH): boolean {
  return windowWidth() < width;
}

export interface DeviceFlags {
  userAgent: string;
  isMobile: boolean;
  isTablet: boolean;
  isDesktop: boolean;
  isIos: boolean;
  isAndroid: boolean;
  isMacOS: boolean;
  isWindows: boolean;
}

export function detectDevice(userAgent: string): DeviceFlags {
  const isIos = /iPhone|iPad|iPod/.test(userAgent);
  const isAndroid = /Android/.test(userAgent);
  const isTablet = /iPad|Tablet/.test(userAgent) || (isAndroid && !/Mobile/.test(userAgent));
  const isMobile = !isTablet && (/Mobi|iPhone|iPod/.test(userAgent) || (isAndroid && /Mobile/.test(userAgent)));
  return {
    userAgent,
    isMobile,
    isTablet,
    isDesktop: !isMobile && !isTablet,
    isIos,
    isAndroid,
    isMacOS: /Macintosh/.test(userAgent) && !isIos,
    isWindows: /Windows/.test(userAgent),
  };
}

export function currentDevice(config: RuntimeConfig): DeviceFlags {
  const userAgent =
    typeof navigator !== 'undefined' && navigator.userAgent ? navigator.userAgent : config.device.defaultUserAgent;
  return detectDevice(userAgent);
}

/** The device as the start-up detected it for the current component's app (`$device`). */
export function startupDevice(): DeviceFlags | undefined {
  return getCurrentInstance()?.appContext.config.globalProperties.$device;
}

/** The device by the browser's user agent, read now. */
export function userAgentDevice(): DeviceFlags {
  return detectDevice(typeof navigator === 'undefined' ? '' : navigator.userAgent);
}

/** A desktop device: as the root component detected it, else by the user agent. */
export function isDesktopDevice(): boolean {
  return (startupDevice() ?? userAgentDevice()).isDesktop;
}
