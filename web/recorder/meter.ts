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

/** One display frame: every bar moves 30 % of the way to its target. */
export function smoothed(current: readonly number[], target: readonly number[]): number[] {
  return current.map((value, bar) => value + ((target[bar] ?? 0) - value) * SMOOTHING);
}
