// When the mobile app asks the member to rate it. Only the mobile runtime can show the prompt, so
// everywhere else (a browser, the desktop program) no review is ever asked for.
import { sendAction, APP_NAME, type CallableClient } from '../../core/gateway/callables';
import { entriesClient } from '../../core/gateway/callable-client';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { useDaily } from '../../core/store/useDaily';
import type { ServiceTimestamp } from '../../core/model/work-items';

const DAY_MS = 24 * 60 * 60 * 1000;
export const REVIEW_RULES = { minDaysBetween: 14, maxReviews: 3, countResetDays: 365, minAccountAgeDays: 7 } as const;

export interface InAppReviewData {
  numberOfReviews?: number;
  lastReviewDate?: ServiceTimestamp;
}

/** Shows the platform's review prompt; the mobile runtime registers it at start-up. */
export type ReviewPrompt = () => Promise<void>;
let prompt: ReviewPrompt | null = null;

export function setReviewPrompt(next: ReviewPrompt | null): void {
  prompt = next;
}

export const isMobileApp = () => prompt !== null;

/** The count to go on from, or null when the member is not to be asked now. */
export function reviewCount(
  review: InAppReviewData | null | undefined,
  accountCreated: Date | null,
  now: Date,
): number | null {
  const last = review?.lastReviewDate?._seconds;
  const daysSinceLast = typeof last === 'number' ? (now.getTime() - last * 1000) / DAY_MS : null;
  const count =
    daysSinceLast !== null && daysSinceLast > REVIEW_RULES.countResetDays ? 0 : (review?.numberOfReviews ?? 0);
  const oldEnough =
    !accountCreated || now.getTime() - accountCreated.getTime() > REVIEW_RULES.minAccountAgeDays * DAY_MS;
  if (daysSinceLast !== null && daysSinceLast < REVIEW_RULES.minDaysBetween) return null;
  if (count >= REVIEW_RULES.maxReviews || !oldEnough) return null;
  return count;
}

export function useInAppReview(client: () => Promise<CallableClient> = entriesClient) {
  const daily = useDaily();
  const user = useCurrentUser();

  async function triggerInAppReview(): Promise<boolean> {
    const show = prompt;
    const uid = user.value?.uid;
    if (!show || !uid) return false;
    try {
      const now = new Date();
      const created = user.value?.metadata?.creationTime;
      const count = reviewCount(
        daily.inAppReview.value as InAppReviewData | null,
        created ? new Date(created) : null,
        now,
      );
      if (count === null) return false;
      await show();
      const millis = now.getTime();
      const review = {
        numberOfReviews: count + 1,
        lastReviewDate: { seconds: Math.floor(millis / 1000), nanoseconds: (millis % 1000) * 1_000_000 },
      };
      const reply = await sendAction(await client(), 'dailyUser', 'UPDATE_USER_IN_APP_REVIEW', {
        userId: uid,
        inAppReviewData: { [APP_NAME.OSTRELLE]: review },
      });
      if (reply.success) {
        const member = daily.state.value.actual.collaborators?.find((candidate) => candidate.uid === uid);
        if (member) {
          member.inAppReview = {
            numberOfReviews: review.numberOfReviews,
            lastReviewDate: {
              _seconds: review.lastReviewDate.seconds,
              _nanoseconds: review.lastReviewDate.nanoseconds,
            },
          };
        }
      }
      return true;
    } catch {
      return false;
    }
  }

  return { triggerInAppReview };
}
