// Uploads of pictures (an organization's icon, a user's photo): the file's download address, or
// nothing when there was no file or the upload failed.
import { storeFile } from '../core/gateway/storage';
import { showToast } from '../core/layout/toaster';
import { reportError } from '../core/report-error';

export const UNAUTHORIZED_MARK = '(storage/unauthorized)';

/** A refusal by the storage rules shows `message`; any other failure is only logged. */
export async function uploadFile(
  path: string,
  file: File | null | undefined,
  message: string,
): Promise<string | undefined> {
  if (!file) return undefined;
  try {
    return await storeFile(path, file, file.type);
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    if (text.includes(UNAUTHORIZED_MARK)) {
      await showToast(message, { color: 'danger', position: 'bottom', duration: 5000 }).catch(reportError);
    } else {
      reportError(error);
    }
    return undefined;
  }
}
