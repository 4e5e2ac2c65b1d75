// Two colours derived from a name, so a channel or tag looks the same wherever it appears.

export interface NameColorPair {
  background: string;
  text: string;
  backgroundDark: string;
  textDark: string;
}

/** The 31-hash over UTF-16 code units, truncated to a signed 32-bit integer after every step. */
export function nameHash(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i++) {
    hash = ((hash << 5) - hash + name.charCodeAt(i)) | 0;
  }
  return Math.abs(hash);
}

/** HSL (hue in degrees, s and l in 0..1) to rounded 0..255 channels. */
export function hslToRgb(hue: number, saturation: number, lightness: number): [number, number, number] {
  const a = saturation * Math.min(lightness, 1 - lightness);
  const channel = (n: number) => {
    const k = (n + hue / 30) % 12;
    return Math.round((lightness - a * Math.max(Math.min(k - 3, 9 - k, 1), -1)) * 255);
  };
  return [channel(0), channel(8), channel(4)];
}

function rgba([red, green, blue]: [number, number, number], alpha: number): string {
  return `rgba(${red}, ${green}, ${blue}, ${alpha})`;
}

export function nameColorPair(name: string, backgroundAlpha = 0.15, textAlpha = 1): NameColorPair {
  const hue = nameHash(name) % 360;
  const background = hslToRgb(hue, 0.7, 0.5);
  const text = hslToRgb(hue, 0.9, 0.8);
  return {
    background: rgba(background, backgroundAlpha),
    text: rgba(text, textAlpha),
    backgroundDark: rgba(background, 0.15),
    textDark: rgba(text, 1),
  };
}
