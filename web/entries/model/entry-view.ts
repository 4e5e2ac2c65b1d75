// What the entry view shows of a record: whether the title shows, and which body.
import { sanitizeHtml } from '../editor/sanitize';
import { DAILY_UPDATE_CHANNEL } from './timeline';
import { widgetDocument, type EntryWidget } from './widget';

/** The title shows unless asked not to or the entry sits in the daily-update channel (by id, not by name). */
export function showsEntryTitle(widget: Pick<EntryWidget, 'attributes'>, noTitle = false): boolean {
  return !noTitle && widget.attributes?.label !== DAILY_UPDATE_CHANNEL;
}

export type EntryBody =
  | { kind: 'summary'; text: string }
  | { kind: 'document'; document: unknown }
  | { kind: 'html'; html: string }
  | { kind: 'missing' };

/** The summary unless the full text is toggled on; the document of a "daily" entry; else its text as safe markup. */
export function entryBody(widget: EntryWidget, showFull = false): EntryBody {
  const summary = widget.attributes?.daily?.summary;
  if (typeof summary === 'string' && summary !== '' && !showFull) return { kind: 'summary', text: summary };
  if (widget.source === 'daily') {
    const document = widgetDocument(widget);
    if (document && typeof document === 'object') return { kind: 'document', document };
  }
  if (typeof widget.contentAsString === 'string' && widget.contentAsString !== '') {
    // Stored text is hostile: it becomes markup only through the one sanitiser.
    return { kind: 'html', html: sanitizeHtml(widget.contentAsString) };
  }
  return { kind: 'missing' };
}
