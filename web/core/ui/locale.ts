// The language that date and number formatters are given. A browser started under the system
// language "C" (LANG=C.UTF-8) reports "C", which is no language tag: formatters throw a
// RangeError on it, so such a value, or one no formatter supports, falls back to English.
export const FALLBACK_LOCALE = 'en';

export function formattingLocale(
  language: string | undefined = typeof navigator === 'undefined' ? undefined : navigator.language,
): string {
  if (!language) return FALLBACK_LOCALE;
  try {
    const [supported] = Intl.DateTimeFormat.supportedLocalesOf(language);
    return supported ?? FALLBACK_LOCALE;
  } catch {
    // Not a well-formed language tag.
    return FALLBACK_LOCALE;
  }
}
