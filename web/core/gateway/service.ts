// The one connection to the hosted service (or, in a local build, to its emulators).
import { getApp, getApps, initializeApp, type FirebaseApp } from 'firebase/app';
import { connectAuthEmulator, getAuth, type Auth } from 'firebase/auth';
import { connectFunctionsEmulator, getFunctions, type Functions } from 'firebase/functions';
import { connectStorageEmulator, getStorage, type FirebaseStorage } from 'firebase/storage';
import { useRuntimeConfig, type RuntimeConfig } from '../config/runtime';
import { useSharedState } from '../store/shared';

export const FUNCTIONS_REGION = 'europe-west3';
export const SURVEYS_REGION = 'us-central1';

export interface ServiceConnection {
  instance: FirebaseApp;
  functions: Functions;
  /** The default-region client the survey callables use. */
  surveysFunctions: Functions;
  storage: FirebaseStorage;
  auth: Auth;
}

let connecting: Promise<ServiceConnection> | null = null;

function connectionRecord(config: RuntimeConfig): ServiceConnection {
  const instance = getApps().length > 0 ? getApp() : initializeApp(config.firebase);
  return {
    instance,
    functions: getFunctions(instance, FUNCTIONS_REGION),
    surveysFunctions: getFunctions(instance, SURVEYS_REGION),
    storage: getStorage(instance),
    // The default browser persistence (IndexedDB) keeps the sign-in across restarts.
    auth: getAuth(instance),
  };
}

async function connectEmulators(connection: ServiceConnection, config: RuntimeConfig): Promise<void> {
  console.log('Using emulator');
  await new Promise((resolve) => setTimeout(resolve, 0));
  const { functionsPort, storagePort, authUrl } = config.emulators;
  try {
    connectFunctionsEmulator(connection.functions, 'localhost', functionsPort);
    // Without this the survey callables would leave for the real service.
    connectFunctionsEmulator(connection.surveysFunctions, 'localhost', functionsPort);
    connectStorageEmulator(connection.storage, 'localhost', storagePort);
    if (connection.auth.emulatorConfig?.host !== 'localhost') {
      connectAuthEmulator(connection.auth, authUrl, { disableWarnings: true });
    }
  } catch (error) {
    console.error(error);
  }
}

/**
 * Returns the connection record, connecting the emulators the first time only.
 * Concurrent first calls share one connection attempt.
 */
export function initializeService(config: RuntimeConfig = useRuntimeConfig()): Promise<ServiceConnection> {
  const firebaseInitialized = useSharedState('firebaseInitialized', () => false);
  const connection = connectionRecord(config);
  if (firebaseInitialized.value) return Promise.resolve(connection);
  if (!connecting) {
    connecting = (async () => {
      if (config.useEmulator) await connectEmulators(connection, config);
      firebaseInitialized.value = true;
      return connection;
    })();
  }
  return connecting;
}
