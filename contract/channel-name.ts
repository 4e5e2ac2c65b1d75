// Channel names as people read them, for the web client's channel form and the service alike (the
// service refuses a name by this rule; the form checks it first so that it can say why). Two names
// that look the same on screen are the same name: compatibility forms (full-width letters, a no-break
// space) fold to their plain letters, invisible characters drop out, blanks collapse, letter case is
// ignored, and the Cyrillic and Greek letters drawn like Latin ones count as those.

// Letters of other scripts drawn like a Latin letter in the common fonts: each letter of the first
// text reads as the letter at its place in the second.
const CYRILLIC = ['АаВвЕеЁёКкМмНнОоРрСсТтУуХхЅѕІіЇїЈјҮүҺһԀԁԚԛԜԝӀӏЬ', 'AaBbEeEeKkMmHhOoPpCcTtYyXxSsIiIiJjYyhhddQqWwIlb'];
const GREEK = ['ΑαΒβΕεΖΗΙιΚκΜΝνΟοΡρΤτΥυΧχϲϹϳ', 'AaBbEeZHIiKkMNvOoPpTtYuXxcCj'];
const LOOK_ALIKES = new Map(
  [CYRILLIC, GREEK].flatMap(([from, to]) => [...from!].map((letter, i) => [letter, to![i]!] as const)),
);
const LOOK_ALIKE = new RegExp(`[${CYRILLIC[0]}${GREEK[0]}]`, 'gu');
const INVISIBLE = /\p{Default_Ignorable_Code_Point}/gu;
const EDGES = /^[\s\p{Default_Ignorable_Code_Point}]+|[\s\p{Default_Ignorable_Code_Point}]+$/gu;

/** The name without blanks and invisible characters at its ends: the form that is stored. */
export function trimmedName(name: string): string {
  return name.replace(EDGES, '');
}

/** What two names are compared by: equal keys read as the same name. */
export function nameKey(name: string): string {
  return name
    .normalize('NFKC')
    .replace(INVISIBLE, '')
    .replace(LOOK_ALIKE, (c) => LOOK_ALIKES.get(c)!)
    .replace(/\s+/gu, ' ')
    .trim()
    .toLowerCase();
}
