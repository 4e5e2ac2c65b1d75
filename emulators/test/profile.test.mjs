// The member's own corner: profile fields, the active organization across a reload, account deletion
// requests and in-app review data. Two members check that each writes only their own records.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import Database from "better-sqlite3";
import { updateProfile as updateAccount } from "firebase/auth";
import { newUser, newOrganization, join, errorOf, closeAll, signInAgain, databaseFile } from "./helpers.mjs";

after(closeAll);

let owner, member, org;
before(async () => {
  [owner, member] = await Promise.all([newUser("Profile Owner"), newUser("Profile Member")]);
  org = await newOrganization(owner, "Profiles");
  await join(owner, member, org);
});

const init = (user, setOrganizationId = null) =>
  user.call("dailyInit", { type: "INIT_APP", setOrganizationId, appName: "ostrelle" });
const updateProfile = (user, attributes, setOrganizationId = org) =>
  user.call("dailyInit", { type: "PROFILE_UPDATE", setOrganizationId, attributes });
const dailyUser = (user, type, payload = {}) => user.call("dailyUser", { type, ...payload });
const collaborator = (reply, uid) => reply.collaborators.find((c) => c.uid === uid);

test("a saved name, role, about-me and photo come back after a new sign-in, to the member and the team", async () => {
  await init(owner, org);
  const saved = {
    displayName: "Renamed Owner",
    role: "Gardener",
    aboutMe: "Grows things.\nMostly tomatoes.",
    photoURL: "http://127.0.0.1:9199/v0/b/bucket/o/organizations%2Fx%2FuserIcons%2Fa.png?alt=media",
  };
  // One field per request, as the profile page saves them.
  for (const [field, value] of Object.entries(saved)) {
    const { dailyProfile } = await updateProfile(owner, { [field]: value });
    assert.equal(dailyProfile[field], value, field);
  }
  const reply = await init(await signInAgain(owner));
  assert.equal(reply.activeOrganization.id, org);
  for (const [field, value] of Object.entries(saved)) {
    assert.equal(reply.dailyProfile[field], value, `own profile ${field}`);
    assert.equal(collaborator(reply, owner.uid)[field], value, `collaborator ${field}`);
  }
  const seenByMember = await init(member, org);
  assert.equal(collaborator(seenByMember, owner.uid).displayName, "Renamed Owner");
  assert.equal(seenByMember.dailyProfile.displayName, undefined, "the member's own profile is untouched");
  assert.equal(collaborator(seenByMember, member.uid).displayName, "Profile Member");
});

test("PROFILE_UPDATE refuses fields and values outside the profile, naming the field, and writes nothing", async () => {
  await updateProfile(member, { role: "Tester" });
  const cases = [
    [{ uid: owner.uid }, /attributes\.uid/],
    [{ email: "x@y.z" }, /attributes\.email/],
    [{ inAppReview: {} }, /attributes\.inAppReview/],
    [{ role: "Changed", organizationRole: "owner" }, /attributes\.organizationRole/],
    [{ displayName: 5 }, /attributes\.displayName/],
    [{ displayName: null }, /attributes\.displayName must be a text/],
    [{ displayName: "x".repeat(101) }, /attributes\.displayName/],
    [{ role: ["a"] }, /attributes\.role/],
    [{ aboutMe: "x".repeat(2001) }, /attributes\.aboutMe/],
    [{ photoURL: "javascript:alert(1)" }, /attributes\.photoURL/],
    [{ photoURL: "not an address" }, /attributes\.photoURL/],
    [{ labelsState: { a: { lastViewed: "now" } } }, /attributes\.labelsState\.a\.lastViewed/],
    [{ labelsState: { a: { lastViewed: { seconds: 1 }, unread: 3 } } }, /attributes\.labelsState\.a\.unread/],
    [{ labelsState: { a: { lastViewed: { seconds: -1 } } } }, /attributes\.labelsState\.a\.lastViewed\.seconds/],
    [{ pushNotificationToken: "token" }, /attributes\.pushNotificationToken/],
    [{ pushNotificationToken: { token: 1, organizationId: org } }, /attributes\.pushNotificationToken\.token/],
    [{ pushNotificationToken: { organizationId: org } }, /attributes\.pushNotificationToken\.token/],
    [{ pushNotificationToken: { token: "t", organizationId: org, uid: "x" } }, /pushNotificationToken\.uid/],
  ];
  for (const [attributes, field] of cases) {
    const failure = await errorOf(updateProfile(member, attributes));
    assert.equal(failure.code, "functions/invalid-argument", JSON.stringify(attributes));
    assert.match(failure.message, field, JSON.stringify(attributes));
  }
  const accepted = [
    { pushNotificationToken: { token: "push-token", organizationId: org } },
    { pushNotificationToken: null },
    { photoURL: null },
    { labelsState: { c: { lastViewed: { seconds: 5, nanoseconds: 0 } } } },
  ];
  for (const attributes of accepted) await updateProfile(member, attributes);
  const { dailyProfile } = await init(member, org);
  assert.equal(dailyProfile.role, "Tester", "a refused request changed nothing");
  assert.deepEqual(dailyProfile.labelsState.c.lastViewed, { seconds: 5, nanoseconds: 0 });

  const outsider = await newUser("Profile Outsider");
  assert.equal((await errorOf(updateProfile(outsider, { role: "Spy" }))).code, "functions/permission-denied");
});

test("INIT_APP without an organization keeps the active one through a photo save and a save elsewhere", async () => {
  const user = await newUser("Two Teams");
  const first = await newOrganization(user, "First team");
  const second = await newOrganization(user, "Second team");
  await init(user, second);
  const photoURL = "http://127.0.0.1:9199/v0/b/bucket/o/photo.png?alt=media";
  await updateProfile(user, { photoURL }, second);
  // The profile page reloads without an organization after a new photo.
  const reloaded = await init(user);
  assert.equal(reloaded.activeOrganization.id, second);
  assert.equal(reloaded.dailyProfile.photoURL, photoURL);
  await updateProfile(user, { role: "Elsewhere" }, first);
  const again = await init(user);
  assert.equal(again.activeOrganization.id, second, "a save in another organization does not switch");
  assert.equal(again.dailyProfile.role, undefined, "profiles are per organization");
});

test("an account deletion request is the caller's own: create, repeat, withdraw", async () => {
  assert.deepEqual(await dailyUser(member, "DELETE_USER_STATUS"), {});
  const before = Math.floor(Date.now() / 1000) - 1;
  const created = await dailyUser(member, "DELETE_USER_REQUEST", { action: "create", feedback: "Moving on" });
  const requestedAt = created.doc.requestedAt;
  assert.ok(requestedAt._seconds >= before && requestedAt._seconds <= Math.floor(Date.now() / 1000) + 1);
  assert.deepEqual(await dailyUser(member, "DELETE_USER_STATUS"), created);
  assert.deepEqual(await dailyUser(owner, "DELETE_USER_STATUS"), {}, "another member's request is not theirs");
  const repeated = await dailyUser(member, "DELETE_USER_REQUEST", { action: "create", feedback: "" });
  assert.deepEqual(repeated.doc.requestedAt, requestedAt, "asking again keeps the first date");
  assert.deepEqual(await dailyUser(owner, "DELETE_USER_REQUEST", { action: "delete", feedback: "" }), {});
  assert.deepEqual(await dailyUser(member, "DELETE_USER_STATUS"), created, "withdrawing one's own leaves others'");
  assert.deepEqual(await dailyUser(member, "DELETE_USER_REQUEST", { action: "delete", feedback: "" }), {});
  assert.deepEqual(await dailyUser(member, "DELETE_USER_STATUS"), {});

  const cases = [
    [{}, /action/],
    [{ action: "remove" }, /action/],
    [{ action: "create", feedback: 5 }, /feedback/],
    [{ action: "create", feedback: "x".repeat(5001) }, /feedback/],
  ];
  for (const [payload, field] of cases) {
    const failure = await errorOf(dailyUser(member, "DELETE_USER_REQUEST", payload));
    assert.equal(failure.code, "functions/invalid-argument", JSON.stringify(payload));
    assert.match(failure.message, field, JSON.stringify(payload));
  }
  assert.deepEqual(await dailyUser(member, "DELETE_USER_STATUS"), {}, "a refused request created nothing");
});

test("in-app review data is written for the caller whatever userId says, and read unwrapped among collaborators", async () => {
  const reviewed = { numberOfReviews: 2, lastReviewDate: { seconds: 1_760_000_000, nanoseconds: 5 } };
  const reply = await dailyUser(owner, "UPDATE_USER_IN_APP_REVIEW", {
    userId: member.uid,
    inAppReviewData: { ostrelle: reviewed },
  });
  assert.deepEqual(reply, { success: true });
  const team = await init(member, org);
  assert.deepEqual(collaborator(team, owner.uid).inAppReview, {
    numberOfReviews: 2,
    lastReviewDate: { _seconds: 1_760_000_000, _nanoseconds: 5 },
  });
  assert.equal(collaborator(team, member.uid).inAppReview, null);

  const review = (ostrelle) => ({ inAppReviewData: { ostrelle } });
  const cases = [
    [{}, /inAppReviewData/],
    [{ inAppReviewData: { halvorn: reviewed } }, /inAppReviewData\.halvorn/],
    [review({ ...reviewed, numberOfReviews: -1 }), /numberOfReviews/],
    [review({ ...reviewed, numberOfReviews: 1.5 }), /numberOfReviews/],
    [review({ ...reviewed, numberOfReviews: "3" }), /numberOfReviews/],
    [review({ ...reviewed, lastReviewDate: "today" }), /lastReviewDate/],
    [review({ ...reviewed, lastReviewDate: { nanoseconds: 0 } }), /lastReviewDate\.seconds/],
    [review({ ...reviewed, approved: true }), /ostrelle\.approved/],
  ];
  for (const [payload, field] of cases) {
    const failure = await errorOf(dailyUser(member, "UPDATE_USER_IN_APP_REVIEW", payload));
    assert.equal(failure.code, "functions/invalid-argument", JSON.stringify(payload));
    assert.match(failure.message, field, JSON.stringify(payload));
  }
  assert.equal(collaborator(await init(member, org), member.uid).inAppReview, null, "refused data is not kept");
});

// The sign-in account is set through the Auth SDK, past PROFILE_UPDATE: where its name and picture
// stand in for the profile's, the profile's rules hold for them.
test("the sign-in account's name and picture reach the team, the referrer and the export within the profile's rules", async () => {
  const host = await newUser("Account Host");
  const account = await newUser("Account Member");
  const guest = await newUser("Account Guest");
  const team = await newOrganization(host, "Accounts");
  await join(host, account, team);
  await init(host, team);
  const { code } = (
    await account.call("dailyInvitation", { type: "INVITATION_CREATE", organizationId: team, force: false })
  ).invitations.at(-1);
  const picture = "https://example.com/me.png";
  const long = "x".repeat(5000);
  const cases = [
    ["a plain name and a web picture", "Plain Name", picture, "Plain Name", picture],
    ["5,000 characters", long, picture, "x".repeat(100), picture],
    ["a two-unit character across the limit", "y".repeat(99) + "😀z", picture, "y".repeat(99), picture],
    ["a javascript: picture", "Plain Name", "javascript:alert(1)", "Plain Name", null],
    ["an SVG data address", "Plain Name", "data:image/svg+xml,<svg onload=alert(1)>", "Plain Name", null],
    ["blanks before javascript:", "Plain Name", "  javascript:alert(1)", "Plain Name", null],
    ["a file address", "Plain Name", "file:///etc/passwd", "Plain Name", null],
  ];
  const seen = async () => {
    const mate = collaborator(await init(host, team), account.uid);
    const { referrer } = await guest.call("dailyInvitation", { type: "INVITATION_GET", code, referrerId: account.uid });
    const markdown = await host.call("dailyInit", { type: "MARKDOWN_SNAPSHOT", options: {} });
    // Members in the order they joined: the host, then the account.
    const rows = markdown.split("## Members\n\n")[1].split("\n\n")[0].split("\n");
    const exported = /^- \*\*(.*)\*\*$/.exec(rows[1])?.[1];
    return { mate, referrer, exported };
  };
  for (const [name, displayName, photoURL, shownName, shownPicture] of cases) {
    await updateAccount(account.auth.currentUser, { displayName, photoURL });
    await account.auth.currentUser.getIdToken(true);
    await account.call("dailyUser", { type: "DELETE_USER_STATUS" });
    const { mate, referrer, exported } = await seen();
    assert.deepEqual([mate.displayName, mate.photoURL], [shownName, shownPicture], `${name}: collaborators`);
    assert.deepEqual([referrer.displayName, referrer.photoURL], [shownName, shownPicture], `${name}: referrer`);
    assert.equal(exported, shownName, `${name}: export`);
  }
  // An account stored before these rules held reads within them too.
  const db = new Database(databaseFile());
  db.prepare("UPDATE users SET display_name = ?, photo_url = ? WHERE uid = ?").run(
    long,
    "javascript:alert(1)",
    account.uid,
  );
  db.close();
  const { mate, referrer, exported } = await seen();
  assert.deepEqual([mate.displayName, mate.photoURL], ["x".repeat(100), null], "stored before: collaborators");
  assert.deepEqual([referrer.displayName, referrer.photoURL], ["x".repeat(100), null], "stored before: referrer");
  assert.equal(exported, "x".repeat(100), "stored before: export");
});
