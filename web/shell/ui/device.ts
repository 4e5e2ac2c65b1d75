// Device detection from the user agent, provided to components as `$device`.
import type { RuntimeConfig } from '../config/runtime';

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
