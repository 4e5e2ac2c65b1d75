// What the start-up modules provide to every component.
import type { Auth } from 'firebase/auth';
import type { Functions } from 'firebase/functions';
import type { getAppConfig, getAppPrompts } from './app-config';
import type { DeviceFlags } from './startup/device';
import type { showToast } from './toast';

declare module 'vue' {
  interface ComponentCustomProperties {
    $device: DeviceFlags;
    $functions: Functions;
    $auth: Auth;
    $getAppConfig: typeof getAppConfig;
    $getAppPrompts: typeof getAppPrompts;
    $showToast: typeof showToast;
  }
}

export {};
