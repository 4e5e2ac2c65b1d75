// Organizations: who may change them, what their settings may hold, and which picture they may show.
// Owner creates the organization; Member joins it and owns one of his own. The icon uploads go to the
// real storage server, whose rules read the same membership.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { getStorage, connectStorageEmulator, ref, uploadBytes, getDownloadURL } from "firebase/storage";
import { settings, newUser, newOrganization, join, errorOf, closeAll } from "./helpers.mjs";

after(closeAll);

let owner, member, org, membersOwn;
before(async () => {
  [owner, member] = await Promise.all([newUser("Owner"), newUser("Member")]);
  org = await newOrganization(owner, "Settings");
  membersOwn = await newOrganization(member, "Member's own");
  await join(owner, member, org);
});

const change = (user, type, organizationId, attributes) =>
  user.call("dailyOrganization", { type, organizationId, attributes });
const update = (user, attributes, organizationId = org) =>
  change(user, "ORGANIZATION_UPDATE", organizationId, attributes);
const init = (user, setOrganizationId = null) =>
  user.call("dailyInit", { type: "INIT_APP", setOrganizationId, appName: "ostrelle" });

const storages = new Map();
function storageOf(user) {
  if (!storages.has(user)) {
    const storage = getStorage(user.app, `gs://${settings.projectId}.appspot.com`);
    connectStorageEmulator(storage, settings.host, settings.ports.storage);
    storages.set(user, storage);
  }
  return storages.get(user);
}
const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
async function upload(user, organizationId, folder = "organizationIcons") {
  const target = ref(storageOf(user), `organizations/${organizationId}/${folder}/${randomUUID()}-logo.png`);
  await uploadBytes(target, png, { contentType: "image/png" });
  return getDownloadURL(target);
}

test("the creator is owner and member; only an owner renames, configures, archives or changes the icon", async () => {
  const reply = await init(owner, org);
  assert.deepEqual(reply.activeOrganization.owners, [owner.uid]);
  assert.deepEqual(
    reply.collaborators.map((c) => [c.uid, c.organizationRole]).sort(),
    [
      [owner.uid, "owner"],
      [member.uid, "member"],
    ].sort(),
  );
  const icon = await upload(owner, org);
  const refused = [
    ["a rename", "ORGANIZATION_UPDATE", { name: "Taken over" }],
    ["a time zone", "ORGANIZATION_UPDATE", { timezone: "Asia/Tokyo" }],
    ["an icon the owner uploaded", "ORGANIZATION_UPDATE", { logoURL: icon }],
    ["a built-in picture", "ORGANIZATION_UPDATE", { logoURL: "image-2.png" }],
    ["archiving", "ORGANIZATION_UPDATE", { archived: true }],
    ["vision and goals", "ORGANIZATION_DAILY_UPDATE", { coreBehaviour: [{ vision: "Mine now", goals: [] }] }],
  ];
  for (const [name, type, attributes] of refused) {
    assert.equal((await errorOf(change(member, type, org, attributes))).code, "functions/permission-denied", name);
  }
  const uploadRefused = await errorOf(upload(member, org));
  assert.equal(uploadRefused.code, "storage/unauthorized", "nor uploads an icon");

  const unchanged = await init(owner, org);
  assert.deepEqual(
    [unchanged.activeOrganization.name, unchanged.activeOrganization.logoURL, unchanged.activeOrganization.archived],
    ["Settings", null, false],
  );
  assert.equal(unchanged.organizationDailyAttributes.coreBehaviour.length, 1);

  assert.deepEqual(await update(owner, { name: "Settings", timezone: "Europe/Prague", logoURL: icon }), {
    success: true,
  });
  const record = {
    date: new Date().toISOString(),
    vision: "Calm",
    values: "Care",
    goals: [{ id: "g1", label: "Ship" }],
  };
  await change(owner, "ORGANIZATION_DAILY_UPDATE", org, { coreBehaviour: [record] });
  const changed = await init(member, org);
  assert.deepEqual([changed.activeOrganization.timezone, changed.activeOrganization.logoURL], ["Europe/Prague", icon]);
  assert.deepEqual(changed.organizationDailyAttributes.coreBehaviour[0], record);
});

test("logoURL is this organization's icon download address or a built-in picture, nothing else", async () => {
  const icon = await upload(owner, org);
  const url = new URL(icon);
  const elsewhere = (mutate) => {
    const copy = new URL(icon);
    mutate(copy);
    return copy.toString();
  };
  const accepted = [icon, "image-1.png", "image-5.png", elsewhere((u) => (u.hostname = "localhost")), null];
  for (const logoURL of accepted) {
    await update(owner, { logoURL });
    assert.equal((await init(owner, org)).activeOrganization.logoURL, logoURL, String(logoURL));
  }
  const refused = [
    ["another organization's icon", await upload(member, membersOwn)],
    ["a user picture of this organization", await upload(owner, org, "userIcons")],
    ["a picture elsewhere", "https://tracker.example/pixel.png?who=team"],
    ["a script address", "javascript:alert(1)"],
    ["a built-in picture that does not exist", "image-6.png"],
    ["a built-in picture's name with a path", "../image-1.png"],
    ["a built-in picture with a query", "image-1.png?x=1"],
    ["another host", elsewhere((u) => (u.hostname = "example.com"))],
    ["another port", elsewhere((u) => (u.port = "1"))],
    ["https", elsewhere((u) => (u.protocol = "https:"))],
    ["another bucket", icon.replace(`/b/${settings.projectId}.appspot.com/`, "/b/other-bucket/")],
    ["without a token", elsewhere((u) => u.searchParams.delete("token"))],
    ["with another parameter", elsewhere((u) => u.searchParams.set("callback", "x"))],
    ["metadata instead of the picture", elsewhere((u) => u.searchParams.delete("alt"))],
    [
      "a path that climbs out of the folder",
      `${url.origin}/v0/b/${settings.projectId}.appspot.com/o/${encodeURIComponent(
        `organizations/${org}/organizationIcons/../userIcons/x.png`,
      )}?alt=media&token=t`,
    ],
    ["a text too long", `image-1.png${" ".repeat(3000)}`],
    ["a number", 7],
  ];
  for (const [name, logoURL] of refused) {
    const failure = await errorOf(update(owner, { logoURL }));
    assert.deepEqual(
      [failure.code, /attributes\.logoURL/.test(failure.message)],
      ["functions/invalid-argument", true],
      name,
    );
  }
  assert.equal((await init(owner, org)).activeOrganization.logoURL, null, "the last accepted value stays");
});

test("an archived organization is never chosen as active, not even by its id", async () => {
  const user = await newUser("Archiver");
  const kept = await newOrganization(user, "Kept");
  const archived = await newOrganization(user, "Archived");
  await init(user, archived);
  await update(user, { archived: true }, archived);
  for (const requested of [archived, null]) {
    const reply = await init(user, requested);
    assert.equal(reply.activeOrganization.id, kept, String(requested));
    assert.deepEqual(
      reply.organizations.map((o) => o.id),
      [kept],
    );
  }
  const loner = await newUser("Last team");
  const only = await newOrganization(loner, "Only");
  await update(loner, { archived: true }, only);
  assert.equal((await init(loner, only)).activeOrganization, null, "with no other organization, none");
});

test("settings are bounded and malformed ones refused naming the field", async () => {
  const create = (fields) =>
    owner.call("dailyOrganization", { type: "ORGANIZATION_CREATE", name: "Bounded", ...fields });
  const daily = (record) => change(owner, "ORGANIZATION_DAILY_UPDATE", org, { coreBehaviour: [record] });
  const cases = [
    ["name too long", () => create({ name: "n".repeat(101) }), /^name /],
    ["name not a text", () => create({ name: ["x"] }), /^name /],
    ["two records", () => create({ attributes: { coreBehaviour: [{}, {}] } }), /^attributes\.coreBehaviour /],
    ["an unknown attribute", () => create({ attributes: { owners: [member.uid] } }), /^attributes\.owners /],
    ["an unknown record field", () => daily({ owners: [member.uid] }), /^attributes\.coreBehaviour\.owners /],
    ["vision not a text", () => daily({ vision: 5 }), /^attributes\.coreBehaviour\.vision /],
    ["vision too long", () => daily({ vision: "v".repeat(10_001) }), /^attributes\.coreBehaviour\.vision /],
    ["goals not a list", () => daily({ goals: "ship" }), /^attributes\.coreBehaviour\.goals /],
    [
      "too many goals",
      () => daily({ goals: Array.from({ length: 101 }, (_, i) => ({ id: `${i}`, label: "g" })) }),
      /goals/,
    ],
    ["a goal too long", () => daily({ goals: [{ id: "g", label: "g".repeat(501) }] }), /goals\.label /],
    ["an unknown zone", () => update(owner, { timezone: "Mars/Olympus_Mons" }), /^attributes\.timezone /],
    ["a zone not a text", () => update(owner, { timezone: 3 }), /^attributes\.timezone /],
    ["a rename too long", () => update(owner, { name: "n".repeat(101) }), /^attributes\.name /],
    ["a blank rename", () => update(owner, { name: "   " }), /^attributes\.name /],
  ];
  // One call at a time: a call made before its turn could fail with no one waiting for it.
  for (const [name, call, field] of cases) {
    const failure = await errorOf(call());
    assert.equal(failure.code, "functions/invalid-argument", name);
    assert.match(failure.message, field, name);
  }
  const longest = "n".repeat(100);
  const { id } = await create({ name: longest, attributes: { coreBehaviour: [{ vision: "v".repeat(10_000) }] } });
  assert.equal((await init(owner, id)).activeOrganization.name, longest);
});
