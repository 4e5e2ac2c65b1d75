import { test, after } from "node:test";
import assert from "node:assert/strict";
import Database from "better-sqlite3";
import { newUser, newOrganization, errorOf, closeAll, databaseFile } from "./helpers.mjs";

after(closeAll);

const invite = (user, organizationId, force = false) =>
  user.call("dailyInvitation", { type: "INVITATION_CREATE", organizationId, force });

test("an invitation is created, offered again, looked up and accepted", async () => {
  const owner = await newUser("Inviter");
  const organizationId = await newOrganization(owner, "Joinable");
  const first = await invite(owner, organizationId);
  const { code, expiresAt } = first.invitations.at(-1);
  assert.match(code, /^[A-Z0-9]{12}$/);
  assert.ok(expiresAt._seconds > Date.now() / 1000 + 3600);
  assert.equal((await invite(owner, organizationId)).invitations.at(-1).code, code, "no new code without force");
  const forced = await invite(owner, organizationId, true);
  assert.notEqual(forced.invitations.at(-1).code, code);

  const guest = await newUser("Guest");
  const got = await guest.call("dailyInvitation", { type: "INVITATION_GET", code, referrerId: owner.uid });
  assert.equal(got.invitation.code, code);
  assert.equal(got.organization.name, "Joinable");
  assert.deepEqual([got.referrer.uid, got.referrer.displayName, got.referrer.email], [owner.uid, "Inviter", undefined]);

  const { organizationId: joined } = await guest.call("dailyInvitation", { type: "INVITATION_ACCEPT", code });
  assert.equal(joined, organizationId);
  const reply = await guest.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  assert.equal(reply.activeOrganization.id, organizationId);
  assert.deepEqual(reply.collaborators.map((c) => c.uid).sort(), [owner.uid, guest.uid].sort());
  assert.deepEqual(reply.activeOrganization.owners, [owner.uid]);
});

test("a referrer outside the organization is not named", async () => {
  const owner = await newUser("Host");
  const stranger = await newUser("Stranger");
  const organizationId = await newOrganization(owner);
  const { code } = (await invite(owner, organizationId)).invitations.at(-1);
  const got = await stranger.call("dailyInvitation", { type: "INVITATION_GET", code, referrerId: stranger.uid });
  assert.equal(got.referrer?.uid, owner.uid, "the code's maker, not the stranger the link names");
});

test("the referrer shown is the code's maker, whichever uid the link carries", async () => {
  const owner = await newUser("Code Maker");
  const member = await newUser("Other Member");
  const guest = await newUser("Invited Guest");
  const organizationId = await newOrganization(owner);
  const { code: memberCode } = (await invite(owner, organizationId)).invitations.at(-1);
  await member.call("dailyInvitation", { type: "INVITATION_ACCEPT", code: memberCode });
  const { code: ownerCode } = (await invite(owner, organizationId, true)).invitations.at(-1);
  const { code: madeByMember } = (await invite(member, organizationId)).invitations.at(-1);
  const cases = [
    ["another member's uid", ownerCode, member.uid, owner],
    ["the guest's own uid", ownerCode, guest.uid, owner],
    ["no uid", ownerCode, undefined, owner],
    ["the maker's uid", ownerCode, owner.uid, owner],
    ["the owner's uid on a member's code", madeByMember, owner.uid, member],
  ];
  for (const [name, code, referrerId, maker] of cases) {
    const got = await guest.call("dailyInvitation", { type: "INVITATION_GET", code, referrerId });
    assert.deepEqual([got.referrer?.uid, got.referrer?.displayName], [maker.uid, maker.displayName], name);
  }
});

test("unknown and expired codes are refused", async () => {
  const owner = await newUser("Expirer");
  const organizationId = await newOrganization(owner);
  const { code } = (await invite(owner, organizationId)).invitations.at(-1);
  const db = new Database(databaseFile());
  db.prepare("UPDATE invitations SET expires_at = ? WHERE code = ?").run(Date.now() - 1000, code);
  db.close();

  const guest = await newUser("Late Guest");
  for (const candidate of [code, "NOSUCHCODE00"]) {
    assert.deepEqual(
      await guest.call("dailyInvitation", { type: "INVITATION_GET", code: candidate, referrerId: owner.uid }),
      {},
    );
    const failure = await errorOf(guest.call("dailyInvitation", { type: "INVITATION_ACCEPT", code: candidate }));
    assert.equal(failure.code, "functions/not-found");
  }
  const reply = await guest.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  assert.equal(reply.activeOrganization, null);
  assert.notEqual(
    (await invite(owner, organizationId)).invitations.at(-1).code,
    code,
    "an expired code is not offered again",
  );
});

test("codes are long random texts, and stop working once the organization is archived", async () => {
  const owner = await newUser("Archiving host");
  const organizationId = await newOrganization(owner);
  const codes = [];
  for (let i = 0; i < 20; i++) codes.push((await invite(owner, organizationId, true)).invitations.at(-1).code);
  assert.equal(new Set(codes).size, codes.length, "every forced code is new");
  assert.ok(
    codes.every((c) => /^[A-HJ-NP-Z2-9]{12}$/.test(c)),
    "12 of 32 symbols: 60 bits",
  );

  const code = codes.at(-1);
  await owner.call("dailyOrganization", {
    type: "ORGANIZATION_UPDATE",
    organizationId,
    attributes: { archived: true },
  });
  const guest = await newUser("Too late");
  assert.deepEqual(await guest.call("dailyInvitation", { type: "INVITATION_GET", code, referrerId: owner.uid }), {});
  assert.equal(
    (await errorOf(guest.call("dailyInvitation", { type: "INVITATION_ACCEPT", code }))).code,
    "functions/not-found",
  );
  assert.equal((await errorOf(invite(owner, organizationId))).code, "functions/failed-precondition", "no new code");
  const reply = await guest.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  assert.equal(reply.activeOrganization, null);
});

test("accepting adds the caller once, and an owner who accepts stays owner", async () => {
  const owner = await newUser("Host twice");
  const organizationId = await newOrganization(owner, "Twice");
  const { code } = (await invite(owner, organizationId)).invitations.at(-1);
  const guest = await newUser("Eager guest");
  for (const user of [guest, guest, owner]) {
    const accepted = await user.call("dailyInvitation", { type: "INVITATION_ACCEPT", code });
    assert.deepEqual(accepted, { organizationId });
  }
  const reply = await owner.call("dailyInit", {
    type: "INIT_APP",
    setOrganizationId: organizationId,
    appName: "ostrelle",
  });
  assert.deepEqual(
    reply.collaborators.map((c) => [c.uid, c.organizationRole]).sort(),
    [
      [owner.uid, "owner"],
      [guest.uid, "member"],
    ].sort(),
  );
  assert.deepEqual(reply.activeOrganization.owners, [owner.uid]);
});

test("invitation requests are bounded and refused naming the field", async () => {
  const user = await newUser("Prober");
  const organizationId = await newOrganization(user);
  const cases = [
    [{ type: "INVITATION_GET", code: "C".repeat(65) }, /^code /],
    [{ type: "INVITATION_GET", code: "ABC", referrerId: "u".repeat(129) }, /^referrerId /],
    [{ type: "INVITATION_GET", code: "ABC", referrerId: 5 }, /^referrerId /],
    [{ type: "INVITATION_ACCEPT", code: { $gt: "" } }, /^code /],
    [{ type: "INVITATION_CREATE", organizationId, force: "yes" }, /^force /],
  ];
  for (const [payload, field] of cases) {
    const failure = await errorOf(user.call("dailyInvitation", payload));
    assert.equal(failure.code, "functions/invalid-argument", payload.type);
    assert.match(failure.message, field, payload.type);
  }
});

test("a code offered again has at least a day left, else a new one is made", async () => {
  const owner = await newUser("Near End");
  const organizationId = await newOrganization(owner);
  const hour = 3600 * 1000;
  for (const [name, left, offeredAgain] of [
    ["two days left", 48 * hour, true],
    ["a day and a minute left", 24 * hour + 60_000, true],
    ["an hour left", hour, false],
    ["a minute left", 60_000, false],
  ]) {
    const { code } = (await invite(owner, organizationId, true)).invitations.at(-1);
    const db = new Database(databaseFile());
    // Every earlier code of the owner ends first, so the one just made is the only candidate.
    db.prepare("UPDATE invitations SET expires_at = ? WHERE created_by = ? AND code <> ?").run(
      Date.now() - 1000,
      owner.uid,
      code,
    );
    db.prepare("UPDATE invitations SET expires_at = ? WHERE code = ?").run(Date.now() + left, code);
    db.close();
    const offered = (await invite(owner, organizationId)).invitations.at(-1);
    assert.equal(offered.code === code, offeredAgain, name);
    assert.ok(offered.expiresAt._seconds * 1000 >= Date.now() + 24 * hour, `${name}: a day or more left`);
  }
});
