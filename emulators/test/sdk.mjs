// The Firebase JS SDK as the emulators' packages hold it, for code outside this folder (the service
// benchmarks), which cannot resolve the package itself.
export { createUserWithEmailAndPassword, signInWithEmailAndPassword } from "firebase/auth";
export { getStorage, connectStorageEmulator, ref, uploadBytes, getBytes } from "firebase/storage";
