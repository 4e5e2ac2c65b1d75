// The emoji picker's catalogue: every emoji with its Unicode group and search keywords, the first
// keyword being its short name. The data is large, so it loads on first use in a chunk of its own.
import { emoticonEmojis } from './emoticons';

export interface CatalogueEmoji {
  emoji: string;
  group: string;
  keywords: readonly string[];
}

export interface PickerCategory {
  id: string;
  name: string;
  icon: string;
  groups: readonly string[] | null;
}

export const QUICK_REACTIONS: readonly string[] = ['❤️', '😂', '👍', '👎', '😢', '😡'];

export const CATEGORIES: readonly PickerCategory[] = [
  { id: 'all', name: 'All', icon: '🔎', groups: null },
  { id: 'people', name: 'Smileys & People', icon: '😀', groups: ['Smileys & Emotion', 'People & Body'] },
  { id: 'nature', name: 'Animals & Nature', icon: '🐻', groups: ['Animals & Nature'] },
  { id: 'food', name: 'Food & Drink', icon: '🍔', groups: ['Food & Drink'] },
  { id: 'activities', name: 'Activities', icon: '⚽', groups: ['Activities'] },
  { id: 'travel', name: 'Travel & Places', icon: '🚗', groups: ['Travel & Places'] },
  { id: 'objects', name: 'Objects', icon: '💡', groups: ['Objects'] },
  { id: 'symbols', name: 'Symbols', icon: '💕', groups: ['Symbols'] },
  { id: 'flags', name: 'Flags', icon: '🏳️', groups: ['Flags'] },
];

interface GroupData {
  name: string;
  emojis: Array<{ emoji: string; slug: string; name: string }>;
}

/** Builds the catalogue from the group list and the keyword table. */
export function buildCatalogue(groups: readonly GroupData[], keywords: Record<string, string[]>): CatalogueEmoji[] {
  return groups.flatMap((group) =>
    group.emojis.map((entry) => ({
      emoji: entry.emoji,
      group: group.name,
      keywords: keywords[entry.emoji] ?? [entry.slug, ...entry.name.split(' ')],
    })),
  );
}

let loading: Promise<CatalogueEmoji[]> | null = null;

export function loadCatalogue(): Promise<CatalogueEmoji[]> {
  loading ??= Promise.all([import('unicode-emoji-json/data-by-group.json'), import('emojilib')]).then(
    ([groups, keywords]) =>
      buildCatalogue(
        (groups as unknown as { default: GroupData[] }).default,
        (keywords as unknown as { default: Record<string, string[]> }).default,
      ),
  );
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

/**
 * The picker's list: an emoticon shortcut gives its emojis; otherwise every emoji for "All" or a
 * query, else the chosen category's groups; a query keeps emojis with a keyword containing it.
 */
export function pickEmojis(
  catalogue: readonly CatalogueEmoji[],
  query: string,
  category: PickerCategory | null,
): CatalogueEmoji[] {
  const shortcut = emoticonEmojis(query);
  if (shortcut) {
    const byEmoji = new Map(catalogue.map((entry) => [entry.emoji, entry]));
    return shortcut.map((emoji) => byEmoji.get(emoji) ?? { emoji, group: '', keywords: [emoji] });
  }
  const groups = query === '' && category?.groups ? new Set(category.groups) : null;
  const needle = query.toLowerCase();
  return catalogue.filter(
    (entry) =>
      (groups === null || groups.has(entry.group)) &&
      (needle === '' || entry.keywords.some((keyword) => keyword.toLowerCase().includes(needle))),
  );
}
