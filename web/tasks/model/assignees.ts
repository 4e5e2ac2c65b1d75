// The user picker's rules: who can be picked, the fuzzy search over them and the "Everyone" toggle.
import { fuzzySearch } from '../../core/model/fuzzy';

export interface Candidate {
  uid: string;
  displayName?: string | null;
  email?: string | null;
  photoUrl?: string | null;
  photoURL?: string | null;
}

export const ASSIGNEE_MATCH_THRESHOLD = 0.5;

/** The organization's collaborators minus the service's own account; fuzzy-matched when searched. */
export function assigneeCandidates<C extends Candidate>(
  collaborators: readonly C[],
  search: string,
  systemAccountEmail: string,
): C[] {
  const people = collaborators.filter(
    (member) => !systemAccountEmail || member.email?.toLowerCase() !== systemAccountEmail.toLowerCase(),
  );
  if (search.trim() === '') return people;
  return fuzzySearch(people, search.trim(), {
    keys: [(member) => member.displayName, (member) => member.email],
    threshold: ASSIGNEE_MATCH_THRESHOLD,
  });
}

/** Adds the uid when it is not selected, else removes it. */
export function toggleAssignee(selection: readonly string[], uid: string): string[] {
  return selection.includes(uid) ? selection.filter((id) => id !== uid) : [...selection, uid];
}

/** "Everyone": none when every candidate is selected already, else all the candidates. */
export function toggleEveryone(selection: readonly string[], candidates: readonly Candidate[]): string[] {
  const all = candidates.length > 0 && candidates.every((member) => selection.includes(member.uid));
  return all ? [] : candidates.map((member) => member.uid);
}
