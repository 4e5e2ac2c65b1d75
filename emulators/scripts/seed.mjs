// Makes the demo account with an organization, channels, entries and tasks, through the running
// service; run again, it only signs in and reports. Prints the local-only e-mail and password.
import fs from "node:fs";
import path from "node:path";
import { randomUUID } from "node:crypto";
import { createRequire } from "node:module";
import { initializeApp } from "firebase/app";
import {
  getAuth,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  signInWithEmailAndPassword,
  updateProfile,
} from "firebase/auth";
import { getFunctions, connectFunctionsEmulator, httpsCallable } from "firebase/functions";

const here = path.dirname(new URL(import.meta.url).pathname);
const settings = JSON.parse(
  fs.readFileSync(process.env.OSTRELLE_SETTINGS ?? path.join(here, "..", "settings.json"), "utf8"),
);
// The service's own data-access module (built by service.sh start), on the same data directory.
const { insertLabel } = createRequire(import.meta.url)("../functions/lib/store/labels.js");
// Reports are written by the service itself; this is the path that checks them.
const { writeReport } = createRequire(import.meta.url)("../functions/lib/actions/reports.js");

const app = initializeApp({ apiKey: "demo-api-key", projectId: settings.projectId });
const auth = getAuth(app);
connectAuthEmulator(auth, `http://${settings.host}:${settings.ports.auth}`, { disableWarnings: true });
const functions = getFunctions(app, settings.region);
connectFunctionsEmulator(functions, settings.host, settings.ports.functions);
const call = async (name, payload) => (await httpsCallable(functions, name)(payload)).data;

const { email, password, displayName, organizationName } = settings.seed;

async function signIn() {
  try {
    return { user: (await signInWithEmailAndPassword(auth, email, password)).user, created: false };
  } catch (error) {
    if (error.code !== "auth/user-not-found") throw error;
    const { user } = await createUserWithEmailAndPassword(auth, email, password);
    await updateProfile(user, { displayName });
    await user.getIdToken(true);
    return { user, created: true };
  }
}

const doc = (...lines) =>
  JSON.stringify({
    type: "doc",
    content: lines.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })),
  });

// Channels have no callable yet; they are written through the store's channel module.
function seedChannels(organizationId, ownerId) {
  const seconds = Math.floor(Date.now() / 1000);
  return [
    ["Engineering", "🛠️"],
    ["Product", "📦"],
    ["Random", "🎲"],
  ].map(([name, emoji], i) => {
    const id = randomUUID();
    insertLabel({
      id,
      organizationId,
      ownerId,
      visibility: "organization",
      members: [ownerId],
      record: { name, emoji, description: "", templateEnabled: false, template: "", templateTitle: "" },
      createdAt: { _seconds: seconds + i, _nanoseconds: 0 },
    });
    return id;
  });
}

async function seedOrganization(uid) {
  const { id } = await call("dailyOrganization", {
    type: "ORGANIZATION_CREATE",
    name: organizationName,
    attributes: {
      coreBehaviour: [
        {
          date: new Date().toISOString(),
          vision: "Ship a calm teamwork tool.",
          values: "Clarity. Care.",
          goals: [{ id: randomUUID(), label: "Release 1.0" }],
        },
      ],
    },
  });
  await call("dailyOrganization", {
    type: "ORGANIZATION_UPDATE",
    organizationId: id,
    attributes: { timezone: "Europe/Berlin" },
  });
  const [engineering, product] = seedChannels(id, uid);
  // The tasks first: today's update lists them as its priorities.
  const updatedAt = new Date().toISOString();
  const tasks = [];
  for (const [title, status] of [
    ["Write the README", "TODO"],
    ["Record a demo meeting", "IN_PROGRESS"],
  ]) {
    const { widget } = await call("dailyCreate", {
      id: null,
      organizationId: id,
      title,
      attributes: { daily: { type: "task" } },
      properties: {
        WORK: {
          status: { lastUpdateBy: uid, updatedAt, value: { category: "Active", id: status } },
          assignee: { lastUpdateBy: uid, updatedAt, value: [uid] },
        },
      },
    });
    tasks.push({ id: widget.id, status });
  }
  const day = 86_400_000;
  const entries = [
    {
      title: `${displayName.split(" ")[0]} - today`,
      content: doc("Worked on the recorder.", "Next: transcripts."),
      attributes: { label: "daily-update", daily: { type: "today", hours: 8, tasks } },
    },
    {
      title: "Architecture notes",
      content: doc("The service runs locally on emulators."),
      attributes: { label: engineering },
      createdAt: new Date(Date.now() - day).toISOString(),
    },
    {
      title: "Roadmap",
      content: doc("Q1: desktop app.", "Q2: integrations."),
      attributes: { label: product },
      createdAt: new Date(Date.now() - 2 * day).toISOString(),
    },
  ];
  for (const entry of entries)
    await call("dailyCreate", { id: null, organizationId: id, permissions: "organization", ...entry });
  seedReports(id, uid);
  return id;
}

// One structured report of the user's week and one Markdown report of the team's.
function seedReports(organizationId, uid) {
  const weekly = {
    insights: "You moved the recorder forward on **three** days this week.",
    highlights: [
      {
        title: "Recorder",
        content: "Chunks now reach the transcript in order.",
        follow_up: ["Record a demo meeting", { label: "Share the transcript with the team" }],
      },
      { title: "Docs", content: "The README still lacks the set-up steps.", follow_up: ["Write the README"] },
    ],
    reasoning: "Drawn from your daily updates and tasks.",
  };
  writeReport({
    organizationId,
    ownerId: uid,
    title: "Your week in review",
    result: JSON.stringify(weekly),
    isJson: true,
  });
  writeReport({
    organizationId,
    ownerId: null,
    title: "Team pulse",
    result: "## Team pulse\n\n- Two tasks are in progress.\n- The roadmap names the desktop app for Q1.\n",
    isJson: false,
  });
}

const { user, created } = await signIn();
await call("dailyUser", { type: "NOTIFY_USER_REGISTRATION", appName: "ostrelle" });
const existing = await call("dailyInit", { type: "INIT_APP", setOrganizationId: null, appName: "ostrelle" });
const organizationId = existing.activeOrganization?.id ?? (await seedOrganization(user.uid));
console.log(`${created ? "Created" : "Found"} the demo account (local only): ${email} / ${password}`);
console.log(`Organization ${organizationId}`);
process.exit(0);
