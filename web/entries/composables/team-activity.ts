// Team activity: the streak levels, the member's streak and the next level, and the figures
// the service answers in INIT_APP and FETCH_TEAM_ACTIVITY_STATS.
import { computed } from 'vue';
import { APP_NAME, sendAction, type CallableClient } from '../../core/gateway/callables';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useSharedState } from '../../core/store/shared';
import { useDaily } from '../../core/store/useDaily';
import { entriesClient } from '../../core/gateway/callable-client';
import { isMobileApp, useInAppReview } from '../activity/in-app-review';

export const FIRE_ANIMATION_MS = 3000;
/** The streak at which the mobile app asks for a review once the flame has burnt out. */
const REVIEW_STREAK = 3;
let fireTimer: ReturnType<typeof setTimeout> | undefined;

export interface StreakLevel {
  name: 'gold' | 'silver' | 'bronze' | 'novice';
  threshold: number;
  color: string;
}

export const STREAK_LEVELS: readonly StreakLevel[] = [
  { name: 'gold', threshold: 11, color: '#FFD500' },
  { name: 'silver', threshold: 6, color: '#FFFFFF' },
  { name: 'bronze', threshold: 1, color: '#FF6A4D' },
  { name: 'novice', threshold: 0, color: '#ACADBF' },
];

export function getCurrentLevel(streakCount: number): StreakLevel {
  return STREAK_LEVELS.find((level) => level.threshold <= streakCount) ?? STREAK_LEVELS[STREAK_LEVELS.length - 1]!;
}

export function nextLevelOf(streakCount: number): { data?: StreakLevel; remainingDays: number } {
  const next = [...STREAK_LEVELS]
    .sort((a, b) => a.threshold - b.threshold)
    .find((level) => level.threshold > streakCount);
  return next ? { data: next, remainingDays: next.threshold - streakCount } : { remainingDays: 0 };
}

export interface MemberActivity {
  data: { uid: string; displayName?: string; email?: string; photoURL?: string; [key: string]: unknown };
  streakCount: number;
}

export interface ActivityStats {
  sortedMembers?: MemberActivity[];
  participationCount?: number;
  participationPercentage?: number;
  referenceISODate?: string;
}

export function useTeamActivity(client: () => Promise<CallableClient> = entriesClient) {
  const daily = useDaily();
  const user = useCurrentUser();
  const stats = computed(() => (daily.membersActivityStats.value ?? {}) as ActivityStats);
  const sortedMembers = computed(() => stats.value.sortedMembers ?? []);
  const myStreakCount = computed(
    () => sortedMembers.value.find((member) => member.data?.uid === user.value?.uid)?.streakCount ?? 0,
  );
  const isFireAnimating = useSharedState('isFireAnimating', () => false);
  const { triggerInAppReview } = useInAppReview(client);
  return {
    sortedMembers,
    myStreakCount,
    nextLevel: computed(() => nextLevelOf(myStreakCount.value)),
    participationCount: computed(() => stats.value.participationCount ?? 0),
    participationPercentage: computed(() => stats.value.participationPercentage ?? 0),
    referenceDate: computed(() => (stats.value.referenceISODate ? new Date(stats.value.referenceISODate) : new Date())),
    isFireAnimating,
    getCurrentLevel,
    triggerFireAnimation(): void {
      isFireAnimating.value = true;
      clearTimeout(fireTimer);
      fireTimer = setTimeout(() => {
        isFireAnimating.value = false;
        if (myStreakCount.value === REVIEW_STREAK && isMobileApp()) void triggerInAppReview();
      }, FIRE_ANIMATION_MS);
    },
    async refetchMembersActivityStats(): Promise<void> {
      const reply = await sendAction(await client(), 'dailyInit', 'FETCH_TEAM_ACTIVITY_STATS', {
        appName: APP_NAME.OSTRELLE,
      });
      daily.state.value.actual.membersActivityStats = reply;
    },
  };
}
