// The entry editor's draft: the working copy of the record, the document, title and daily
// attributes the screen opens with, and the unsaved daily update kept in local storage while a new
// daily update is written.
import type { JSONContent } from '@tiptap/core';
import { computed, onBeforeUnmount, ref, watch, type WritableComputedRef } from 'vue';
import { MOODS } from '../../core/model/work-items';
import * as screen from '../model/entry-screen';
import type { EntryWidget } from '../model/widget';

export interface DraftProps {
  readonly entry: EntryWidget | null;
  readonly type: string;
  readonly date: Date | null;
}

function moodRecord(label: string) {
  const found = MOODS.find((mood) => mood.label === label);
  if (!found) return undefined;
  const { key: _key, ...stored } = found;
  return stored;
}

/** `stored` is the unsaved daily update in local storage (`todayEntryJsonContent`). */
export function useEntryDraft(props: DraftProps, stored: WritableComputedRef<string | null>) {
  const edited = ref<EntryWidget | null>(props.entry ? { ...props.entry } : null);
  const saved = computed(() => (edited.value?.id ? edited.value : null));
  const openingDocument = screen.initialDocument(props.entry, props.type);
  const document = ref<JSONContent | string>(openingDocument);
  const plainText = ref('');
  let openingTextLength: number | null = null;
  const title = ref(saved.value ? (props.entry?.title ?? '') : screen.openingTitle(props.entry?.title, props.date));
  const attributes = ref<screen.ScreenDailyAttributes>(
    props.type === 'today' && !saved.value ? { hours: 8, mood: moodRecord('Fantastic') } : {},
  );
  const usesDraft = computed(() => screen.usesDailyDraft(edited.value, props.type));

  function open(entry: EntryWidget | null) {
    if (usesDraft.value && stored.value) {
      try {
        document.value = JSON.parse(stored.value) as JSONContent;
      } catch {
        // A damaged draft: the template stays.
      }
    } else if (entry?.content && !entry.createdAt) {
      // A prepared record's content; a saved one's document was read when the screen opened.
      document.value = screen.initialDocument({ ...entry, createdAt: undefined }, props.type);
    }
    const daily = entry?.attributes?.daily;
    if (daily && (daily.hours || daily.mood)) attributes.value = screen.mergeDailyAttributes(attributes.value, daily);
  }
  open(edited.value);
  watch(
    () => props.entry,
    (entry) => {
      edited.value = entry ? { ...entry } : null;
      open(edited.value);
    },
  );

  // Once the update is saved or discarded its draft is gone for good, also for the reset document.
  let finished = false;
  const writeDraft = screen.debouncedWriter(
    (text: string) => {
      if (!finished) stored.value = text;
    },
    300,
    1000,
  );
  function finish() {
    finished = true;
    writeDraft.cancel();
    stored.value = null;
  }
  if (usesDraft.value) stored.value = JSON.stringify(document.value);
  watch(
    document,
    (value) => {
      if (usesDraft.value && !finished) writeDraft(JSON.stringify(value));
    },
    { deep: true },
  );
  onBeforeUnmount(() => writeDraft.flush());

  function textCreated(text: string) {
    plainText.value = text;
    if (openingTextLength === null) openingTextLength = text.length;
  }

  return {
    edited,
    saved,
    document,
    title,
    attributes,
    plainText,
    textCreated,
    /** The body's plain-text length when the editor first reported it. */
    openingTextLength: () => openingTextLength ?? 0,
    /** After a new entry is created the screen starts over from the opening document. */
    reset: () => (document.value = openingDocument),
    /** The unsaved daily update is cleared and never written again by this screen. */
    finish,
  };
}

export type EntryDraft = ReturnType<typeof useEntryDraft>;
