// Cloud Storage for the other subsystems: a file goes up under a path and comes back as its download address.
import { getDownloadURL, ref as storageRef, uploadBytes } from 'firebase/storage';
import { initializeService } from './service';

export async function storeFile(path: string, file: Blob, contentType?: string): Promise<string> {
  const { storage } = await initializeService();
  const stored = await uploadBytes(storageRef(storage, path), file, { contentType: contentType || undefined });
  return getDownloadURL(stored.ref);
}
