// Uploads of pasted, dropped and attached images and videos into the organization's posts folder.
import { storeFile } from '../core/gateway/storage';
import { showToast } from '../core/layout/toaster';
import { reportError } from '../core/report-error';

export const MAX_UPLOAD_BYTES = 104_857_600;
export const TOO_LARGE_MESSAGE = 'File is too large and has been excluded. The maximum allowed limit is 100 MB.';
export type MediaKind = 'image' | 'video';

export const UPLOAD_FAILED: Readonly<Record<MediaKind, string>> = {
  image: 'Failed to upload image',
  video: 'Failed to upload video',
};

export function postsPath(organizationId: string, uid: string, uuid: string, fileName: string): string {
  return `organizations/${organizationId}/posts/${uid}/${uuid}-${fileName}`;
}

/** A HEIC photo's name as its JPEG: a final ".heic" (any case) becomes ".jpg". */
export function jpegName(name: string): string {
  return name.replace(/\.heic$/i, '.jpg');
}

export interface UploadTarget {
  organizationId: string;
  uid: string;
}

export interface UploadDeps {
  convertHeic?: (file: Blob) => Promise<Blob>;
  warn?: (message: string) => unknown;
}

async function heicToJpeg(file: Blob): Promise<Blob> {
  // Loaded only when a HEIC photo is picked: the converter is large.
  const { default: heic2any } = await import('heic2any');
  const result = await heic2any({ blob: file, toType: 'image/jpeg' });
  return Array.isArray(result) ? result[0]! : result;
}

/** The file as it will be stored: HEIC photos become JPEG images. */
export async function prepareFile(file: File, convert: (file: Blob) => Promise<Blob> = heicToJpeg): Promise<File> {
  if (file.type.toLowerCase() !== 'image/heic') return file;
  const jpeg = await convert(file);
  return new File([jpeg], jpegName(file.name), { type: 'image/jpeg' });
}

/**
 * Stores the file and returns its download URL. A file over 100 MB is refused before anything is sent,
 * with a warning toast; a storage failure goes to the error reporter. Both reject with their text.
 */
export async function uploadMedia(
  file: File,
  kind: MediaKind,
  target: UploadTarget,
  deps: UploadDeps = {},
): Promise<string> {
  if (file.size > MAX_UPLOAD_BYTES) {
    const warn =
      deps.warn ?? ((message: string) => showToast(message, { color: 'warning', position: 'bottom', duration: 5000 }));
    Promise.resolve(warn(TOO_LARGE_MESSAGE)).catch(reportError);
    throw new Error(TOO_LARGE_MESSAGE);
  }
  const prepared = await prepareFile(file, deps.convertHeic);
  try {
    const path = postsPath(target.organizationId, target.uid, crypto.randomUUID(), prepared.name);
    return await storeFile(path, prepared, prepared.type);
  } catch (error) {
    reportError(error);
    throw new Error(UPLOAD_FAILED[kind], { cause: error });
  }
}
