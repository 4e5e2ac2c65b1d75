// "Create Document": the merged transcript and the note's text become a meeting document, written by
// the service's text generation, archived with its transcript and handed to the editor.
import { requestDataStream } from '../core/gateway/text-stream';
import { useTranscriptionArchive } from './archive';
import { useRecorderState } from './state';
import { documentPrompt, mergeTranscript } from './transcript';

export const GENERATE_TEXT_PATH = '/ostrelle/generate-text';
export const CREATE_FAILED_MESSAGE = 'Failed to create document. Please try again.';

/**
 * The whole completion; a failed request yields the text that arrived before it failed, and false
 * so that the panel can say so.
 */
async function generate(prompt: string, access: string, onText: (text: string) => void): Promise<boolean> {
  try {
    await requestDataStream(
      GENERATE_TEXT_PATH,
      { prompt, options: { options: { retry: 0, signature: access } } },
      { headers: { Authorization: access }, onText },
    );
    return true;
  } catch (error) {
    console.error('The meeting document could not be generated:', error);
    return false;
  }
}

/**
 * Runs once at a time: a press while a document is being created does nothing, so two streams never
 * write into one completion.
 */
export async function createDocument(
  entryPlainText: string,
  access: string,
  onDone: (completion: string) => void,
): Promise<void> {
  const state = useRecorderState();
  const archive = useTranscriptionArchive();
  if (state.creatingTranscription.value) return;
  state.creatingTranscription.value = true;
  try {
    // A copy: chunks go on landing in the transcript's own list while the document is made.
    const used = [...state.transcriptItems.value];
    const merged = mergeTranscript(used);
    let completion = '';
    const generated = await generate(documentPrompt(merged, entryPlainText), access, (text) => {
      completion += text;
    });
    await archive.archiveSession(merged, completion);
    onDone(completion);
    state.creatingTranscription.value = false;
    if (completion !== '') {
      // Only the items that went into the document go; a late chunk that arrived meanwhile stays.
      state.transcriptItems.value = state.transcriptItems.value.filter((item) => !used.includes(item));
      state.error.value = '';
    }
    // The meeting is archived with what arrived, and the panel says the document is not whole.
    if (!generated) state.error.value = CREATE_FAILED_MESSAGE;
  } catch (error) {
    console.error(error);
    state.creatingTranscription.value = false;
    state.error.value = CREATE_FAILED_MESSAGE;
  }
}
