// How much the service reads. Each bound sits well above what the web client's editors produce and
// well below what would hurt every member's INIT_APP or the framework beneath the handlers;
// emulators/README.md states them.

// A whole request as it arrives, in bytes: room for the largest document, escaped, and the rest.
export const MAX_REQUEST_BYTES = 4 * 1024 * 1024;
// Nesting of objects and lists, counted from the request (or a document's JSON text) itself. The
// callable framework's decoder gives up at a few thousand levels and SQLite's JSON functions at
// 1,000; a list nested twenty deep in the note editor is about 80.
export const MAX_DEPTH = 100;
// A note's document as its JSON text, in UTF-8 bytes: a couple of hundred pages of text.
export const MAX_DOCUMENT_BYTES = 1024 * 1024;
// A comment's document as its JSON text, in UTF-8 bytes: the comment editor writes a few paragraphs.
export const MAX_COMMENT_BYTES = 64 * 1024;
// Texts of one line, in characters (UTF-16 code units).
export const MAX_TITLE_LENGTH = 500;
export const MAX_CHANNEL_NAME_LENGTH = 100;
export const MAX_TAG_NAME_LENGTH = 100;
export const MAX_TAGS_PER_TASK = 100;
// One emoji is one grapheme; the longest sequences (a kiss with two skin tones, a subdivision flag)
// take 15 code units.
export const MAX_EMOJI_LENGTH = 32;
