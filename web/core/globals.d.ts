// What the start-up modules provide to every component.
import type { Ref } from 'vue';
import type { getAppConfig, getAppPrompts } from './config/app-config';
import type { Auth, User } from './gateway/auth';
import type { SignedInUser } from './gateway/auth-state';
import type { ServiceConnection } from './gateway/service';
import type { DeviceFlags } from './ui/device';
import type { showToast } from './layout/toaster';

declare module 'vue' {
  interface ComponentCustomProperties {
    $device: DeviceFlags;
    $functions: ServiceConnection['functions'];
    $auth: Auth;
    $getAppConfig: typeof getAppConfig;
    $getAppPrompts: typeof getAppPrompts;
    $showToast: typeof showToast;
    $user: Readonly<Ref<SignedInUser | null>>;
    $userLoggedIn: Ref<boolean>;
    $isLoggedIn: () => Promise<User | null>;
    $firebaseApp: ServiceConnection['instance'];
    $deepLinkRoute: Ref<string | null>;
  }
}

export {};
