// Result rows of the search bar, mapped from the hits of a conversational search.
import { formatDate } from '../../core/model/date-format';
import type { Widget } from '../../core/store/types';

export interface SearchResultRow {
  id: string;
  title: string;
  description: string;
  author: string;
  createdAt: string;
}

const DESCRIPTION_LENGTH = 100;

/** The date of a Unix-seconds time as "MMM D, YYYY", or "" without one. */
export function rowDate(seconds: number | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return '';
  return formatDate(new Date(seconds * 1000), 'MMM D, YYYY');
}

export function toResultRow(document: Widget): SearchResultRow {
  const content = typeof document.contentAsString === 'string' ? document.contentAsString : '';
  return {
    id: document.id,
    title: typeof document.title === 'string' ? document.title : '',
    description: `${content.slice(0, DESCRIPTION_LENGTH)}...`,
    author: document.ownerId || 'Unknown',
    createdAt: rowDate(document.createdAt?._seconds),
  };
}

export function rowsOf(reply: { results?: Array<{ hits?: Array<{ document: Widget }> }> }): SearchResultRow[] {
  return (reply.results?.[0]?.hits ?? []).map((hit) => toResultRow(hit.document));
}
