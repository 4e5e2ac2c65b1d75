// Local builds only: lets the end-to-end tests upload into any path the page could name, to check
// that the Storage rules refuse what the client must not write. A production build never calls this.
import { useCurrentUser } from '../shell/gateway/auth-state';
import { uploadMedia, type MediaKind } from './editor/upload';

declare global {
  interface Window {
    __OSTRELLE_ENTRIES__?: {
      upload(
        organizationId: string,
        name: string,
        type: string,
        size: number,
        kind: MediaKind,
      ): Promise<{ url?: string; error?: string }>;
    };
  }
}

export function exposeEntriesTestHooks(): void {
  if (!window.__OSTRELLE_CONFIG__?.useEmulator || window.__OSTRELLE_ENTRIES__) return;
  const user = useCurrentUser();
  window.__OSTRELLE_ENTRIES__ = {
    async upload(organizationId, name, type, size, kind) {
      const file = new File([new Uint8Array(size)], name, { type });
      try {
        const url = await uploadMedia(file, kind, { organizationId, uid: user.value?.uid ?? '' });
        return { url };
      } catch (error) {
        return { error: error instanceof Error ? error.message : String(error) };
      }
    },
  };
}
