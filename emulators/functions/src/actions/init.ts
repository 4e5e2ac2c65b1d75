// `dailyInit` INIT_APP and PROFILE_UPDATE: the signed-in user's working data in one reply.
import { slackInstallationIdOf } from "../store/slack";
import { diskFull, fail } from "../framework/errors";
import { activeOrganizationOf, requireMember, Caller } from "../framework/callable";
import { Payload, isObject, nullableString, requireString, requireObject } from "../framework/payload";
import { settings } from "../settings";
import { inReadTransaction, inTransaction } from "../store/db";
import { Organization, findOrganization, organizationsOfUser, coreBehaviour } from "../store/organizations";
import { membersWithProfiles, MemberRow } from "../store/members";
import { findProfile, saveProfile, ProfileAttributes } from "../store/profiles";
import { findUser, setActiveOrganization } from "../store/users";
import { visibleLabels } from "../store/labels";
import { visibleWidgets, toWidget } from "../store/widgets";
import { notificationsOf } from "../store/notifications";
import { goalsOf } from "../store/goals";
import { widgetSearchToken, aiChatSearchToken } from "../search_keys";
import { membersActivityStats, MemberSummary } from "./activity";
import { accountName, accountPicture, checkProfileAttributes } from "./profile";
import { findInAppReview } from "../store/accounts";
import { PROMPTS } from "./prompts";

function aiSettings() {
  return {
    target: `http://${settings.host}:${settings.ports.ai}`,
    signature: settings.ai.signature,
    advanced_tools: [] as unknown[],
  };
}

// The requested organization, else the remembered one when it still admits the user, else their
// first one. An archived organization is never chosen, not even by its id.
function chooseOrganization(uid: string, requested: string | null, remember = true): Organization | null {
  if (requested !== null) {
    requireMember(requested, uid);
    const organization = findOrganization(requested)!;
    if (!organization.archived) {
      if (remember) setActiveOrganization(uid, requested);
      return organization;
    }
  }
  const mine = organizationsOfUser(uid);
  const remembered = findUser(uid)?.active_organization_id;
  const chosen = mine.find((o) => o.id === remembered && !o.archived) ?? mine.find((o) => !o.archived) ?? null;
  if (remember && chosen && chosen.id !== remembered) setActiveOrganization(uid, chosen.id);
  return chosen;
}

function collaborator(row: MemberRow): MemberSummary {
  const profile = row.profile ? (JSON.parse(row.profile) as ProfileAttributes) : {};
  const { labelsState: _labels, pushNotificationToken: _push, ...shared } = profile;
  return {
    displayName: accountName(row.display_name) ?? row.email ?? "",
    photoURL: accountPicture(row.photo_url),
    inAppReview: findInAppReview(row.uid),
    ...shared,
    uid: row.uid,
    email: row.email ?? "",
    organizationRole: row.role,
  };
}

function searchResult(hits: unknown[]) {
  return {
    results: [
      {
        hits: hits.map((document) => ({ document, highlight: {}, text_match: 0 })),
        found: hits.length,
        out_of: hits.length,
        page: 1,
        facet_counts: [] as unknown[],
      },
    ],
  };
}

function emptyReply(uid: string) {
  return {
    activeOrganization: null,
    organizations: [],
    organizationDailyAttributes: { coreBehaviour: [] },
    posts: [],
    scheduledWorkspaces: [],
    tasks: searchResult([]),
    labels: [],
    goals: [],
    collaborators: [],
    collaboratorsIntegrations: { slack: [] },
    dailyProfile: { uid, labelsState: {} },
    notifications: [],
    ai: aiSettings(),
    prompts: PROMPTS,
    membersActivityStats: {
      sortedMembers: [],
      participationCount: 0,
      participationPercentage: 0,
      referenceISODate: new Date().toISOString(),
    },
    search: { searchToken: null },
    aiChatSearch: { searchToken: null },
  };
}

function organizationReply(organization: Organization, uid: string) {
  const widgets = visibleWidgets(organization.id, uid).map(toWidget);
  const isTask = (w: Record<string, unknown>) =>
    isObject(w.attributes) && isObject(w.attributes.daily) && w.attributes.daily.type === "task";
  const members = membersWithProfiles(organization.id).map(collaborator);
  const profile = findProfile(organization.id, uid);
  return {
    activeOrganization: { ...organization, ostrelleSlackInstallationId: slackInstallationIdOf(organization.id) },
    organizations: organizationsOfUser(uid)
      .filter((o) => !o.archived)
      .map(({ id, name, logoURL }) => ({ id, name, logoURL })),
    organizationDailyAttributes: { coreBehaviour: coreBehaviour(organization.id) },
    posts: widgets.filter((w) => !isTask(w)),
    scheduledWorkspaces: [],
    tasks: searchResult(widgets.filter(isTask)),
    labels: visibleLabels(organization.id, uid),
    goals: goalsOf(organization.id, uid),
    collaborators: members,
    collaboratorsIntegrations: { slack: [] },
    dailyProfile: { ...profile, uid, labelsState: isObject(profile.labelsState) ? profile.labelsState : {} },
    notifications: notificationsOf(organization.id, uid),
    ai: aiSettings(),
    prompts: PROMPTS,
    membersActivityStats: membersActivityStats(organization.id, organization.timezone, members),
    search: { searchToken: widgetSearchToken(organization.id, uid) },
    aiChatSearch: { searchToken: aiChatSearchToken(organization.id, uid) },
  };
}

export function initApp(payload: Payload, caller: Caller): unknown {
  const requested = nullableString(payload, "setOrganizationId");
  // One read transaction: the reply is a consistent snapshot even while others write.
  const read = (remember: boolean) => {
    const organization = chooseOrganization(caller.uid, requested, remember);
    return organization ? organizationReply(organization, caller.uid) : emptyReply(caller.uid);
  };
  try {
    return inTransaction(() => read(true));
  } catch (error) {
    // On a full disk the app still opens; only the choice of organization is not remembered.
    if (!diskFull(error)) throw error;
    return inReadTransaction(() => read(false));
  }
}

// Profile fields replace their values; `labelsState` merges per channel, so marking one channel read
// keeps the others.
function mergeProfile(current: ProfileAttributes, changes: Record<string, unknown>): ProfileAttributes {
  const merged: ProfileAttributes = { ...current };
  for (const [key, value] of Object.entries(changes)) {
    if (key === "labelsState") {
      if (!isObject(value)) fail("invalid-argument", "attributes.labelsState must be an object");
      const labels = isObject(current.labelsState) ? current.labelsState : {};
      merged.labelsState = { ...labels, ...value };
    } else {
      merged[key] = value;
    }
  }
  return merged;
}

export function profileUpdate(payload: Payload, caller: Caller): unknown {
  const organizationId = requireString(payload, "setOrganizationId");
  const changes = requireObject(payload, "attributes");
  checkProfileAttributes(changes);
  requireMember(organizationId, caller.uid);
  const profile = inTransaction(() => {
    const merged = mergeProfile(findProfile(organizationId, caller.uid), changes);
    saveProfile(organizationId, caller.uid, merged);
    return merged;
  });
  return { dailyProfile: { ...profile, uid: caller.uid, labelsState: profile.labelsState ?? {} } };
}

// FETCH_TEAM_ACTIVITY_STATS: the activity figures of INIT_APP again, for the caller's active
// organization, after a daily update was written or removed.
export function fetchTeamActivityStats(_payload: Payload, caller: Caller): unknown {
  return inTransaction(() => {
    const organization = activeOrganizationOf(caller.uid);
    const members = membersWithProfiles(organization.id).map(collaborator);
    return membersActivityStats(organization.id, organization.timezone, members);
  });
}
