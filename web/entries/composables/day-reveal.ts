// Progressive reveal of day groups: whole days until at least 15 records show, then one more day
// per infinite-scroll step. The notes timeline starts again from the three newest days whenever
// the grouping changes; My Day keeps what it revealed.
import { computed, ref, watch, type Ref } from 'vue';
import { RESET_REVEALED_DAYS, initialDayCount, revealedDays, type DayGroup } from '../model/timeline';

// Which days hold which records; a change of any other field is not a change of the grouping.
function groupingOf(groups: readonly DayGroup<{ id?: string | null }>[]): string {
  return groups.map((group) => `${group.day}:${group.records.map((record) => record.id).join(',')}`).join('|');
}

export function useDayReveal<W extends { id?: string | null }>(
  groups: Ref<DayGroup<W>[]>,
  options: { resetOnChange?: boolean } = {},
) {
  const count = ref(initialDayCount(groups.value));
  let started = groups.value.length > 0;
  watch(
    () => groupingOf(groups.value),
    () => {
      // Days that arrive before any day existed get the first reveal.
      if (!started) {
        count.value = initialDayCount(groups.value);
        started = groups.value.length > 0;
      } else if (options.resetOnChange) count.value = Math.min(RESET_REVEALED_DAYS, groups.value.length);
      else count.value = Math.max(count.value, initialDayCount(groups.value));
    },
  );
  const shown = computed(() => revealedDays(groups.value, count.value));
  function revealMore(): boolean {
    if (count.value >= groups.value.length) return false;
    count.value += 1;
    return true;
  }
  // Days added by the scroll mount their rows over a few frames. One day comes in at a time: a
  // request while a day is still coming in adds the next day once that one has all its rows.
  const grownDays = new Set<string>();
  let coming: string | null = null;
  let asked = false;
  function revealDay() {
    if (!revealMore()) return;
    coming = groups.value[count.value - 1]!.day;
    grownDays.add(coming);
  }
  return {
    shown,
    count,
    hasMore: computed(() => count.value < groups.value.length),
    /** Adds one day; false when none was left. */
    revealMore,
    /** Days revealed by the scroll, which mount their rows progressively. */
    grownDays,
    /** The end of the list came near. */
    askMore() {
      if (coming === null) revealDay();
      else asked = true;
    },
    /** A day has all its rows mounted. */
    dayShown(day: string) {
      if (day !== coming) return;
      coming = null;
      if (asked) {
        asked = false;
        revealDay();
      }
    },
  };
}
