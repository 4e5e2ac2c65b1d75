// What the start-up modules provide to every component.
import type { FirebaseApp } from 'firebase/app';
import type { Auth, User } from 'firebase/auth';
import type { Ref } from 'vue';
import type { Functions } from 'firebase/functions';
import type { getAppConfig, getAppPrompts } from './config/app-config';
import type { SignedInUser } from './gateway/auth-state';
import type { DeviceFlags } from './startup/device';
import type { showToast } from './layout/toaster';

declare module 'vue' {
  interface ComponentCustomProperties {
    $device: DeviceFlags;
    $functions: Functions;
    $auth: Auth;
    $getAppConfig: typeof getAppConfig;
    $getAppPrompts: typeof getAppPrompts;
    $showToast: typeof showToast;
    $user: Readonly<Ref<SignedInUser | null>>;
    $userLoggedIn: Ref<boolean>;
    $isLoggedIn: () => Promise<User | null>;
    $firebaseApp: FirebaseApp;
    $deepLinkRoute: Ref<string | null>;
  }
}

export {};
