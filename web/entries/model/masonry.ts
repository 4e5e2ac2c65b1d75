// The masonry of the notes timeline: as many columns of the given width as fit (at least one),
// stretched to fill the row; each item goes, in order, to the column that is shortest at that moment
// (the first of equals), and an item keeps its column while only heights change.

/** How many columns fit: n columns and the gaps between them no wider than the container; at least one. */
export function masonryColumnCount(containerWidth: number, columnWidth: number, gap: number): number {
  return Math.max(1, Math.floor((containerWidth + gap) / (columnWidth + gap)));
}

/** The shortest-column assignment for items of these heights. */
export function masonryColumns(heights: readonly number[], count: number, gap: number): number[] {
  const columnHeights = new Array<number>(count).fill(0);
  const used = new Array<boolean>(count).fill(false);
  return heights.map((height) => {
    let column = 0;
    for (let index = 1; index < count; index += 1) if (columnHeights[index]! < columnHeights[column]!) column = index;
    columnHeights[column] = columnHeights[column]! + (used[column] ? gap : 0) + height;
    used[column] = true;
    return column;
  });
}

export interface MasonryPlacement {
  /** Column width in px: the container's width shared out after the gaps. */
  width: number;
  positions: Array<{ column: number; left: number; top: number }>;
  height: number;
}

/** Where each item sits when it stays in its column: stacked in order with the gap between. */
export function masonryPlacement(
  heights: readonly number[],
  columns: readonly number[],
  count: number,
  containerWidth: number,
  gap: number,
): MasonryPlacement {
  const width = Math.max(0, (containerWidth - gap * (count - 1)) / count);
  const bottoms = new Array<number | null>(count).fill(null);
  const positions = heights.map((height, index) => {
    const column = columns[index]!;
    const above = bottoms[column];
    const top = above === null || above === undefined ? 0 : above + gap;
    bottoms[column] = top + height;
    return { column, left: column * (width + gap), top };
  });
  const height = Math.max(0, ...bottoms.map((bottom) => bottom ?? 0));
  return { width, positions, height };
}
