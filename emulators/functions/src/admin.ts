import { initializeApp, getApps, App } from "firebase-admin/app";
import { settings } from "./settings";

// Under the emulator the admin SDK finds the Auth emulator from FIREBASE_AUTH_EMULATOR_HOST and
// mints unsigned tokens that the Auth emulator accepts.
export function adminApp(): App {
  return getApps()[0] ?? initializeApp({ projectId: settings.projectId });
}
