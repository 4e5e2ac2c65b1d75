import { describe, expect, it } from 'vitest';
import { masonryColumnCount, masonryColumns, masonryPlacement } from '../../entries/model/masonry';

describe('notes masonry', () => {
  it.each([
    [300, 1],
    [320, 1],
    [659, 1],
    [660, 2],
    [1000, 3],
    [1360, 4],
  ])('a %i px wide wall of 320 px columns with 20 px gaps has %i columns', (width, count) => {
    expect(masonryColumnCount(width, 320, 20)).toBe(count);
  });

  it.each([
    ['equal heights fill the row, first column first', [100, 100, 100, 100], 3, [0, 1, 2, 0]],
    ['a tall item lets the next ones pass it', [300, 100, 100, 100], 2, [0, 1, 1, 1]],
    ['the gap counts towards a column', [100, 40, 50, 10], 2, [0, 1, 1, 0]],
    ['one column takes all', [50, 60, 70], 1, [0, 0, 0]],
  ])('%s', (_name, heights, count, columns) => {
    expect(masonryColumns(heights, count, 20)).toEqual(columns);
  });

  it('stacks each column with the gap and shares the width out after the gaps', () => {
    const placement = masonryPlacement([100, 50, 30], [0, 1, 1], 2, 700, 20);
    expect(placement.width).toBe(340);
    expect(placement.positions).toEqual([
      { column: 0, left: 0, top: 0 },
      { column: 1, left: 360, top: 0 },
      { column: 1, left: 360, top: 70 },
    ]);
    expect(placement.height).toBe(100);
  });
});
