import { afterEach, describe, expect, it, vi } from 'vitest';
import { reviewCount, setReviewPrompt, useInAppReview } from '../../entries/activity/in-app-review';
import { getCurrentLevel, nextLevelOf, useTeamActivity } from '../../entries/composables/team-activity';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDailyAppState } from '../../core/store/initialize';
import { flush, heldCallables } from '../fixtures';

const DAY = 24 * 60 * 60;
const NOW = new Date('2026-12-16T10:00:00Z');
const daysAgo = (days: number) => new Date(NOW.getTime() - days * DAY * 1000);
const reviewed = (count: number, days: number) => ({
  numberOfReviews: count,
  lastReviewDate: { _seconds: NOW.getTime() / 1000 - days * DAY, _nanoseconds: 0 },
});

afterEach(() => {
  setReviewPrompt(null);
  vi.useRealTimers();
});

describe('streak levels', () => {
  it.each([
    [0, 'novice', 'bronze', 1],
    [1, 'bronze', 'silver', 5],
    [5, 'bronze', 'silver', 1],
    [6, 'silver', 'gold', 5],
    [10, 'silver', 'gold', 1],
    [11, 'gold', undefined, 0],
    [30, 'gold', undefined, 0],
  ])('%i days: %s, next %s in %i', (streak, level, next, remaining) => {
    expect(getCurrentLevel(streak).name).toBe(level);
    const nextLevel = nextLevelOf(streak);
    expect(nextLevel.data?.name).toBe(next);
    expect(nextLevel.remainingDays).toBe(remaining);
  });
});

function signedIn(stats: unknown, created?: Date) {
  useDailyAppState().value.actual = {
    activeOrganization: { id: 'org-1' },
    collaborators: [{ uid: 'u1', displayName: 'Ada', inAppReview: null }],
    membersActivityStats: stats as never,
  };
  useCurrentUser().value = {
    uid: 'u1',
    email: null,
    displayName: 'Ada',
    metadata: created ? { creationTime: created.toUTCString() } : {},
  };
}

describe('team activity', () => {
  it('reads the figures for the reference day; a member without a record has no streak', () => {
    signedIn({
      sortedMembers: [
        { data: { uid: 'u2' }, streakCount: 4 },
        { data: { uid: 'u1' }, streakCount: 3 },
      ],
      participationCount: 1,
      participationPercentage: 50,
      referenceISODate: '2026-12-16T05:00:00.000Z',
    });
    const activity = useTeamActivity(async () => heldCallables());
    expect(activity.myStreakCount.value).toBe(3);
    expect([activity.participationCount.value, activity.participationPercentage.value]).toEqual([1, 50]);
    // The tests run in UTC+14: the reference instant is the same calendar day there.
    expect(activity.referenceDate.value.getDate()).toBe(16);
    useCurrentUser().value = { uid: 'u3', email: null, displayName: null };
    expect(activity.myStreakCount.value).toBe(0);
  });

  it('empty figures give zeros and now', () => {
    signedIn(undefined);
    vi.useFakeTimers({ now: NOW });
    const activity = useTeamActivity(async () => heldCallables());
    expect([activity.sortedMembers.value, activity.participationCount.value, activity.nextLevel.value]).toEqual([
      [],
      0,
      { data: expect.objectContaining({ name: 'bronze' }), remainingDays: 1 },
    ]);
    expect(activity.referenceDate.value).toEqual(NOW);
  });

  it.each([
    ['streak 3 in the mobile app', 3, true, 1],
    ['streak 4 in the mobile app', 4, true, 0],
    ['streak 3 on the desktop', 3, false, 0],
  ])('the flame burns 3 s, then asks for a review: %s', async (_, streak, mobile, prompts) => {
    signedIn({ sortedMembers: [{ data: { uid: 'u1' }, streakCount: streak }] });
    const prompt = vi.fn(async () => undefined);
    if (mobile) setReviewPrompt(prompt);
    vi.useFakeTimers();
    const activity = useTeamActivity(async () => heldCallables());
    activity.triggerFireAnimation();
    expect(activity.isFireAnimating.value).toBe(true);
    vi.advanceTimersByTime(2999);
    expect(activity.isFireAnimating.value).toBe(true);
    vi.advanceTimersByTime(1);
    expect(activity.isFireAnimating.value).toBe(false);
    await vi.waitFor(() => expect(prompt).toHaveBeenCalledTimes(prompts));
  });
});

describe('in-app review', () => {
  it.each([
    ['account 5 days old', null, daysAgo(5), null],
    ['account 8 days old, never asked', null, daysAgo(8), 0],
    ['no creation time', null, null, 0],
    ['asked 10 days ago', reviewed(1, 10), daysAgo(100), null],
    ['asked 14 days ago', reviewed(1, 14), daysAgo(100), 1],
    ['asked three times, 200 days ago', reviewed(3, 200), daysAgo(900), null],
    ['asked three times, 366 days ago: the count starts again', reviewed(3, 366), daysAgo(900), 0],
  ])('%s', (_, review, created, count) => {
    expect(reviewCount(review, created, NOW)).toBe(count);
  });

  it('never asks outside the mobile app', async () => {
    signedIn(undefined);
    const client = heldCallables();
    expect(await useInAppReview(async () => client).triggerInAppReview()).toBe(false);
    expect(client.requests).toHaveLength(0);
  });

  it('saves the new count for the member and keeps it in the store', async () => {
    signedIn(undefined, daysAgo(30));
    const prompt = vi.fn(async () => undefined);
    setReviewPrompt(prompt);
    const client = heldCallables();
    const asked = useInAppReview(async () => client).triggerInAppReview();
    await vi.waitFor(() => expect(client.requests).toHaveLength(1));
    const { data } = client.requests[0]!;
    expect(data).toMatchObject({
      type: 'UPDATE_USER_IN_APP_REVIEW',
      userId: 'u1',
      inAppReviewData: { ostrelle: { numberOfReviews: 1 } },
    });
    client.requests[0]!.resolve({ success: true });
    expect(await asked).toBe(true);
    await flush();
    const stored = useDailyAppState().value.actual.collaborators?.[0]?.inAppReview as { numberOfReviews: number };
    expect(stored.numberOfReviews).toBe(1);
  });

  it('a failed save yields false and changes nothing', async () => {
    signedIn(undefined, daysAgo(30));
    setReviewPrompt(async () => undefined);
    const client = heldCallables();
    const asked = useInAppReview(async () => client).triggerInAppReview();
    await vi.waitFor(() => expect(client.requests).toHaveLength(1));
    client.requests[0]!.reject(new Error('unavailable'));
    expect(await asked).toBe(false);
    expect(useDailyAppState().value.actual.collaborators?.[0]?.inAppReview).toBeNull();
  });
});
