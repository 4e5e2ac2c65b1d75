// The member list's search: everyone sorted by name without a search, the fuzzy matches best first with one.
import { fuzzySearch } from '../core/model/fuzzy';

export interface Member {
  uid: string;
  displayName?: string;
  [field: string]: unknown;
}

const emailOf = (member: Member) => (typeof member.email === 'string' ? member.email : '');

export const MEMBER_MATCH_THRESHOLD = 0.5;

export function searchMembers<M extends Member>(sortedMembers: readonly M[], search: string): M[] {
  const text = search.trim();
  if (text === '') return [...sortedMembers];
  return fuzzySearch(sortedMembers, text, {
    keys: [(member) => member.displayName, emailOf],
    threshold: MEMBER_MATCH_THRESHOLD,
  });
}
