import { afterEach, describe, expect, it } from 'vitest';
import { ref } from 'vue';
import { useTodayEntryDraft, TODAY_ENTRY_DRAFT_KEY } from '../../entries/composables/daily-draft';

describe('unsaved daily update', () => {
  afterEach(() => localStorage.clear());

  it('belongs to one user in one organization', () => {
    const uid = ref<string | null>('alice');
    const organization = ref('org-a');
    const draft = useTodayEntryDraft(
      () => uid.value,
      () => organization.value,
    );
    draft.value = '{"type":"doc"}';
    expect(draft.value).toBe('{"type":"doc"}');
    uid.value = 'bob';
    expect(draft.value).toBeNull();
    uid.value = 'alice';
    organization.value = 'org-b';
    expect(draft.value).toBeNull();
    organization.value = 'org-a';
    expect(draft.value).toBe('{"type":"doc"}');
    draft.value = null;
    expect(draft.value).toBeNull();
  });

  it('never reads a draft left under the machine-wide key, nor writes when nobody is signed in', () => {
    localStorage.setItem(TODAY_ENTRY_DRAFT_KEY, '"someone else"');
    const draft = useTodayEntryDraft(
      () => null,
      () => 'org-a',
    );
    expect(draft.value).toBeNull();
    draft.value = 'x';
    expect(localStorage.length).toBe(1);
    expect(
      useTodayEntryDraft(
        () => 'carol',
        () => 'org-a',
      ).value,
    ).toBeNull();
  });
});
