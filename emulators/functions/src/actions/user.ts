// `dailyUser`: registration notice, custom sign-in tokens for the desktop hand-off, account deletion
// requests and in-app review data.
import { getAuth } from "firebase-admin/auth";
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import {
  Payload,
  boundedText,
  isObject,
  optionalString,
  rejectUnknownKeys,
  requireObject,
  wholeNumber,
} from "../framework/payload";
import { inTransaction } from "../store/db";
import { markRegistered } from "../store/users";
import { deleteDeletionRequest, findDeletionRequest, insertDeletionRequest, saveInAppReview } from "../store/accounts";
import { now, Timestamp } from "../time";
import { adminApp } from "../admin";

// The user row itself is written by the callable frame; repeating the notice changes nothing.
export function notifyUserRegistration(_payload: Payload, caller: Caller): unknown {
  return { success: true, firstTime: markRegistered(caller.uid) };
}

// The token is always for the signed-in caller; the organization, when named, must be theirs.
export async function createCustomToken(payload: Payload, caller: Caller): Promise<unknown> {
  const organizationId = optionalString(payload, "organizationId");
  if (organizationId) requireMember(organizationId, caller.uid);
  const token = await getAuth(adminApp()).createCustomToken(caller.uid);
  return { token };
}

const DELETION_ACTIONS = ["create", "delete"];
const MAX_FEEDBACK_LENGTH = 5000;
const MAX_REVIEW_COUNT = 1000;
// The latest second a timestamp may name: the end of the year 9999.
const MAX_SECONDS = 253_402_300_799;
const PRODUCT_KEY = "ostrelle";

function deletionStatus(uid: string): unknown {
  const request = findDeletionRequest(uid);
  return request ? { doc: { requestedAt: request.requestedAt } } : {};
}

// DELETE_USER_STATUS: `doc` is there while the caller's own deletion request is pending.
export function deleteUserStatus(_payload: Payload, caller: Caller): unknown {
  return deletionStatus(caller.uid);
}

// DELETE_USER_REQUEST: "create" asks for the caller's account to be deleted, "delete" withdraws it;
// the reply is the new status.
export function deleteUserRequest(payload: Payload, caller: Caller): unknown {
  const action = payload.action;
  if (typeof action !== "string" || !DELETION_ACTIONS.includes(action))
    fail("invalid-argument", 'action must be "create" or "delete"');
  const feedback = boundedText(payload, "feedback", MAX_FEEDBACK_LENGTH) ?? "";
  return inTransaction(() => {
    if (action === "create") insertDeletionRequest(caller.uid, feedback, now());
    else deleteDeletionRequest(caller.uid);
    return deletionStatus(caller.uid);
  });
}

// The client writes `seconds`/`nanoseconds`; the stored form is the one every reply carries.
function reviewDate(value: unknown, name: string): Timestamp {
  if (!isObject(value)) fail("invalid-argument", `${name} must be a timestamp`);
  rejectUnknownKeys(value, name, ["seconds", "nanoseconds", "_seconds", "_nanoseconds"]);
  return {
    _seconds: wholeNumber(value.seconds ?? value._seconds, `${name}.seconds`, 0, MAX_SECONDS),
    _nanoseconds: wholeNumber(value.nanoseconds ?? value._nanoseconds ?? 0, `${name}.nanoseconds`, 0, 999_999_999),
  };
}

function inAppReviewOf(payload: Payload): Record<string, unknown> {
  const data = requireObject(payload, "inAppReviewData");
  rejectUnknownKeys(data, "inAppReviewData", [PRODUCT_KEY]);
  const review = requireObject(data, PRODUCT_KEY, `inAppReviewData.${PRODUCT_KEY}`);
  const name = `inAppReviewData.${PRODUCT_KEY}`;
  rejectUnknownKeys(review, name, ["numberOfReviews", "lastReviewDate"]);
  return {
    numberOfReviews: wholeNumber(review.numberOfReviews, `${name}.numberOfReviews`, 0, MAX_REVIEW_COUNT),
    lastReviewDate: reviewDate(review.lastReviewDate, `${name}.lastReviewDate`),
  };
}

// UPDATE_USER_IN_APP_REVIEW: always the caller's own data; `userId` in the request is not read.
export function updateUserInAppReview(payload: Payload, caller: Caller): unknown {
  const review = inAppReviewOf(payload);
  saveInAppReview(caller.uid, review);
  return { success: true };
}
