// The level meter of the main button. It shows the byte values of the encoded file, not loudness:
// a sign of life while recording, nothing more.
export const BAR_COUNT = 50;
const SMOOTHING = 0.3;

export function emptyLevels(): number[] {
  return Array(BAR_COUNT).fill(0);
}

export function levelsOf(bytes: ArrayLike<number>, random: () => number = Math.random): number[] {
  const length = bytes.length;
  const step = Math.floor(length / BAR_COUNT);
  // A loop: spreading hundreds of thousands of bytes into Math.max overflows the stack.
  let max = 0;
  for (let at = 0; at < length; at++) if (bytes[at]! > max) max = bytes[at]!;
  const scale = max > 0 ? 255 / max : 1;
  const levels: number[] = [];
  for (let bar = 0; bar < BAR_COUNT; bar++) {
    let sum = 0;
    let count = 0;
    for (let j = 0; j < step; j++) {
      const at = bar * step + j;
      if (at >= length) break;
      sum += ((bytes[at]! * scale) / 255) ** 0.7;
      count++;
    }
    levels.push(Math.min(1, (count > 0 ? sum / count : 0) + random() * 0.1));
  }
  return levels;
}

/**
 * One display frame: every bar moves 30 % of the way to its target. In place: it runs every frame
 * of a recording, and a new array each frame is garbage the web view collects only now and then.
 */
export function smoothTowards(current: number[], target: readonly number[]): void {
  for (let bar = 0; bar < current.length; bar++) {
    const value = current[bar]!;
    current[bar] = value + ((target[bar] ?? 0) - value) * SMOOTHING;
  }
}

// The bars' box inside the button: 8 px of padding on either side and 1 px between bars.
export const METER_PADDING = 8;
export const METER_GAP = 1;

/** A bar's drawn height in a box `boxHeight` tall: at least 15 % of it, scaled by at least 0.15. */
export function barHeight(level: number, boxHeight: number): number {
  return boxHeight * Math.max(0.15, level) * Math.max(0.15, level);
}

/** The width of each of the bars side by side in a box `boxWidth` wide. */
export function barWidth(boxWidth: number, bars: number): number {
  return Math.max(0, (boxWidth - 2 * METER_PADDING - (bars - 1) * METER_GAP) / bars);
}
