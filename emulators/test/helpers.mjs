// Test helpers: real Firebase JS SDK clients against the running emulators.
import fs from "node:fs";
import path from "node:path";
import { randomUUID } from "node:crypto";
import { initializeApp, deleteApp } from "firebase/app";
import {
  getAuth,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  signInWithEmailAndPassword,
  updateProfile,
} from "firebase/auth";
import { getFunctions, connectFunctionsEmulator, httpsCallable } from "firebase/functions";

const here = path.dirname(new URL(import.meta.url).pathname);
export const settings = JSON.parse(
  fs.readFileSync(process.env.OSTRELLE_SETTINGS ?? path.join(here, "..", "settings.json"), "utf8"),
);

const apps = [];

export function newClient() {
  const app = initializeApp({ apiKey: "demo-api-key", projectId: settings.projectId }, `client-${randomUUID()}`);
  apps.push(app);
  const auth = getAuth(app);
  connectAuthEmulator(auth, `http://${settings.host}:${settings.ports.auth}`, { disableWarnings: true });
  const functions = getFunctions(app, settings.region);
  connectFunctionsEmulator(functions, settings.host, settings.ports.functions);
  const call = async (name, payload) => (await httpsCallable(functions, name)(payload)).data;
  return { app, auth, functions, call };
}

// A fresh account, signed in, with a display name, registered with the service.
export async function newUser(displayName = "Member") {
  const client = newClient();
  const email = `${displayName.toLowerCase().replace(/\W+/g, "-")}-${randomUUID()}@test.local`;
  const password = "password-" + randomUUID();
  const credential = await createUserWithEmailAndPassword(client.auth, email, password);
  await updateProfile(credential.user, { displayName });
  await credential.user.getIdToken(true);
  await client.call("dailyUser", { type: "NOTIFY_USER_REGISTRATION", appName: "ostrelle" });
  return { ...client, uid: credential.user.uid, email, password, displayName };
}

export async function signInAgain(user) {
  const client = newClient();
  await signInWithEmailAndPassword(client.auth, user.email, user.password);
  return { ...user, ...client };
}

export async function newOrganization(user, name = "Team " + randomUUID().slice(0, 6)) {
  const { id } = await user.call("dailyOrganization", {
    type: "ORGANIZATION_CREATE",
    name,
    attributes: { coreBehaviour: [{ date: new Date().toISOString(), vision: "v", values: "w", goals: [] }] },
  });
  return id;
}

// An owner's organization with a member in it, and an outsider with an organization of his own.
export async function newTeam() {
  const owner = await newUser("Owner");
  const member = await newUser("Member");
  const outsider = await newUser("Outsider");
  const organizationId = await newOrganization(owner);
  const otherOrganization = await newOrganization(outsider);
  await join(owner, member, organizationId);
  return { owner, member, outsider, organizationId, otherOrganization };
}

export function doc(...paragraphs) {
  return JSON.stringify({
    type: "doc",
    content: paragraphs.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })),
  });
}

export async function createEntry(user, organizationId, fields = {}) {
  const reply = await user.call("dailyCreate", {
    id: null,
    organizationId,
    title: "Entry",
    content: doc("Hello"),
    attributes: { label: "__uncategorized", daily: { type: "note" } },
    permissions: "organization",
    ...fields,
  });
  return reply.widget;
}

// Resolves to the callable error's code, or fails when the call succeeds.
export async function errorOf(promise) {
  try {
    await promise;
  } catch (error) {
    return { code: error.code, message: error.message };
  }
  throw new Error("the call succeeded but should have failed");
}

export async function closeAll() {
  await Promise.all(apps.splice(0).map((app) => deleteApp(app)));
}

export function databaseFile() {
  return path.join(process.env.OSTRELLE_DATA_DIR ?? path.join(here, "..", "..", ".data", "service"), "service.sqlite");
}

// Makes `guest` a member of the organization through a real invitation.
export async function join(owner, guest, organizationId) {
  const { invitations } = await owner.call("dailyInvitation", {
    type: "INVITATION_CREATE",
    organizationId,
    force: false,
  });
  await guest.call("dailyInvitation", { type: "INVITATION_ACCEPT", code: invitations.at(-1).code });
}
