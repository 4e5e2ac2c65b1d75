// Fuzzy matching for the people pickers and the member list: a pattern matches a text when some
// part of the text is within a few edits of it. The score is the fewest edits (insertions,
// deletions, substitutions) that turn the pattern into any substring of the text, divided by the
// pattern's length: 0 is an exact occurrence, 1 anything. Where the match lies in the text does not
// count.

/** The best score of the pattern anywhere in the text (case-insensitive). */
export function fuzzyScore(pattern: string, text: string): number {
  const needle = Array.from(pattern.toLowerCase());
  const haystack = Array.from(text.toLowerCase());
  if (needle.length === 0) return 0;
  // Approximate substring matching: row 0 is all zeros, so a match may start anywhere.
  let previous = new Array<number>(haystack.length + 1).fill(0);
  for (let i = 1; i <= needle.length; i += 1) {
    const current = new Array<number>(haystack.length + 1);
    current[0] = i;
    for (let j = 1; j <= haystack.length; j += 1) {
      const substitution = previous[j - 1]! + (needle[i - 1] === haystack[j - 1] ? 0 : 1);
      current[j] = Math.min(substitution, previous[j]! + 1, current[j - 1]! + 1);
    }
    previous = current;
  }
  return Math.min(...previous) / needle.length;
}

export interface FuzzyOptions<T> {
  keys: ReadonlyArray<(item: T) => string | null | undefined>;
  /** The worst score still counted as a match (0 exact, 1 anything). */
  threshold: number;
}

/** The items that match, best first; ties keep the input order. */
export function fuzzySearch<T>(items: readonly T[], pattern: string, options: FuzzyOptions<T>): T[] {
  const scored: Array<{ item: T; score: number; index: number }> = [];
  items.forEach((item, index) => {
    let best = Infinity;
    for (const key of options.keys) {
      const text = key(item);
      if (typeof text === 'string' && text !== '') best = Math.min(best, fuzzyScore(pattern, text));
    }
    if (best <= options.threshold) scored.push({ item, score: best, index });
  });
  return scored.sort((a, b) => a.score - b.score || a.index - b.index).map((entry) => entry.item);
}
