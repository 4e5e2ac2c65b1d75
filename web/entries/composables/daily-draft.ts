// The unsaved daily update: the document's JSON text in local storage until it is saved or
// discarded. Each user's draft in each organization has its own key, so one person's draft never
// shows up in another's (or another organization's) new update on the same machine.
import { computed, ref, type WritableComputedRef } from 'vue';

export const TODAY_ENTRY_DRAFT_KEY = '__duror-uva-today-entry-content-new';

export function draftKey(uid: string | null | undefined, organizationId: string | null | undefined): string | null {
  if (!uid || !organizationId) return null;
  return `${TODAY_ENTRY_DRAFT_KEY}:${organizationId}:${uid}`;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

// Bumped on every write so that readers recompute; local storage itself is not reactive.
const revision = ref(0);

/**
 * The draft of the given user in the given organization: null when there is none, or when no one
 * is signed in. Writing null removes it. A draft left under the old machine-wide key belongs to no
 * one we can name, so it is never read.
 */
export function useTodayEntryDraft(
  uid: () => string | null | undefined,
  organizationId: () => string | null | undefined,
): WritableComputedRef<string | null> {
  return computed({
    get() {
      void revision.value;
      const key = draftKey(uid(), organizationId());
      return key ? (storage()?.getItem(key) ?? null) : null;
    },
    set(value) {
      const key = draftKey(uid(), organizationId());
      const store = storage();
      if (!key || !store) return;
      if (value === null) store.removeItem(key);
      else store.setItem(key, value);
      revision.value += 1;
    },
  });
}
