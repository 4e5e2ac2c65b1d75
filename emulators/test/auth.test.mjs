import { test, after } from "node:test";
import assert from "node:assert/strict";
import { signInWithCustomToken, signInWithEmailAndPassword } from "firebase/auth";
import { newUser, newClient, signInAgain, newOrganization, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

test("sign up, then sign in with the password on a new client", async () => {
  const user = await newUser("Signer");
  const again = await signInAgain(user);
  assert.equal(again.auth.currentUser.uid, user.uid);
  assert.equal(again.auth.currentUser.email, user.email);
});

test("wrong password and unknown e-mail are told apart", async () => {
  const user = await newUser("Careless");
  const client = newClient();
  const wrong = await errorOf(signInWithEmailAndPassword(client.auth, user.email, "not-the-password"));
  assert.equal(wrong.code, "auth/wrong-password");
  const unknown = await errorOf(signInWithEmailAndPassword(client.auth, "nobody-" + user.email, "x-password"));
  assert.equal(unknown.code, "auth/user-not-found");
});

test("a custom token from CREATE_CUSTOM_TOKEN signs the same user in elsewhere", async () => {
  const user = await newUser("Desktop");
  const organizationId = await newOrganization(user);
  const { token } = await user.call("dailyUser", { type: "CREATE_CUSTOM_TOKEN", organizationId });
  assert.equal(typeof token, "string");
  const desktop = newClient();
  const credential = await signInWithCustomToken(desktop.auth, token);
  assert.equal(credential.user.uid, user.uid);
  // The new session is a real login: the service accepts it.
  const reply = await desktop.call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
  assert.equal(reply.activeOrganization.id, organizationId);
});

test("an empty custom token is refused by the sign-in", async () => {
  const failure = await errorOf(signInWithCustomToken(newClient().auth, ""));
  assert.match(failure.code, /^auth\//);
});

test("NOTIFY_USER_REGISTRATION may be repeated", async () => {
  const user = await newUser("Twice");
  const second = await user.call("dailyUser", { type: "NOTIFY_USER_REGISTRATION", appName: "ostrelle" });
  assert.deepEqual(second, { success: true, firstTime: false });
});
