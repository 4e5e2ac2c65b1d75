// Emoticon shortcuts of the emoji search: typing one of these lists its emojis, in this order.
const SHORTCUTS: ReadonlyArray<readonly [readonly string[], readonly string[]]> = [
  [
    [')', ']', '}', '-)', '-]', '-}'],
    ['🙂', '🙃', '☺️', '😊'],
  ],
  [
    ['(', '[', '{', '-(', '-[', '-{'],
    ['🙁', '☹️', '😞', '😟', '😣', '😖'],
  ],
  [
    ['D', '-D'],
    ['😀', '😃', '😄', '😁', '😆'],
  ],
  [
    ['P', '-P'],
    ['😛', '😝', '😜', '🤪'],
  ],
  [
    ['O', '-O'],
    ['😮', '😯', '😲'],
  ],
  [
    ['3', '-3'],
    ['😺', '😸', '🐱'],
  ],
  [
    ['*', '-*'],
    ['😗', '😙', '😚', '😘', '😍'],
  ],
  [
    ['’)', "')"],
    ['🥲', '😂', '🤣'],
  ],
  [
    ['’(', "'("],
    ['😢', '😭'],
  ],
  [
    ['/', '\\', '-/', '-\\'],
    ['😕', '🤨'],
  ],
  [
    ['|', '-|'],
    ['😐', '😑'],
  ],
];

export const EMOTICONS: ReadonlyMap<string, readonly string[]> = new Map(
  SHORTCUTS.flatMap(([texts, emojis]) => texts.map((text) => [text, emojis] as const)),
);

/** The emojis of an emoticon shortcut, or null when the text is not one. */
export function emoticonEmojis(query: string): readonly string[] | null {
  return EMOTICONS.get(query) ?? null;
}
