// The notes timeline's filters: page-wide, so they survive navigation between pages.
import { useSharedState } from '../../core/store/shared';
import type { NotesFilters } from '../model/timeline';

export function useNotesFilters() {
  return useSharedState<NotesFilters>('notesFilters', () => ({ labels: [], people: [] }));
}
