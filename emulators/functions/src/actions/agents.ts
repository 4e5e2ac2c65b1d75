// `dailyAi` AI_CREATE_CHARACTER and AI_UPDATE_CHARACTER: the agents the assistant's agent tool
// makes. The model writes every field, so each is typed and bounded; only the agent's maker
// changes it.
import { fail } from "../framework/errors";
import { requireMember, Caller } from "../framework/callable";
import { Payload, boundedText, boundedTextList, rejectUnknownKeys, requireString } from "../framework/payload";
import { inTransaction } from "../store/db";
import { newId } from "../store/ids";
import { StoredAgent, findAgent, saveAgent } from "../store/agents";

const MAX_NAME_LENGTH = 100;
const MAX_DESCRIPTION_LENGTH = 2_000;
const MAX_INSTRUCTIONS_LENGTH = 20_000;
const MAX_SKILLS = 50;
const MAX_SKILL_LENGTH = 100;
const MAX_VOICE_LENGTH = 32;
const VISIBILITIES = ["organization", "public", "private", "unlisted"];
const FIELDS = ["name", "characterDescription", "system_message", "skills", "visibility", "voice"];

// The fields sent, checked; absent ones are left out so that an update keeps them.
function agentFields(payload: Payload): Record<string, unknown> {
  rejectUnknownKeys(payload, "", ["method", "organizationId", "id", ...FIELDS]);
  const fields: Record<string, unknown> = {
    name: boundedText(payload, "name", MAX_NAME_LENGTH),
    characterDescription: boundedText(payload, "characterDescription", MAX_DESCRIPTION_LENGTH),
    system_message: boundedText(payload, "system_message", MAX_INSTRUCTIONS_LENGTH),
    skills: boundedTextList(payload, "skills", MAX_SKILLS, MAX_SKILL_LENGTH),
    visibility: boundedText(payload, "visibility", MAX_NAME_LENGTH),
    voice: boundedText(payload, "voice", MAX_VOICE_LENGTH),
  };
  if (fields.visibility !== undefined && !VISIBILITIES.includes(fields.visibility as string)) {
    fail("invalid-argument", `visibility must be one of ${VISIBILITIES.join(", ")}`);
  }
  if (fields.name !== undefined && (fields.name as string).trim() === "") {
    fail("invalid-argument", "name must be a non-empty text");
  }
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
}

function characterOf(agent: StoredAgent) {
  return { ...agent.record, id: agent.id, organizationId: agent.organizationId, ownerId: agent.ownerId };
}

export function createCharacter(payload: Payload, caller: Caller) {
  const organizationId = requireString(payload, "organizationId");
  const fields = agentFields(payload);
  if (payload.id !== undefined && payload.id !== null) fail("invalid-argument", "id is given by the service");
  requireString(payload, "name");
  requireMember(organizationId, caller.uid);
  const agent: StoredAgent = {
    id: newId(),
    organizationId,
    ownerId: caller.uid,
    record: { visibility: "organization", voice: "alloy", skills: [], ...fields },
  };
  saveAgent(agent, Date.now());
  return { success: true, character: characterOf(agent) };
}

export function updateCharacter(payload: Payload, caller: Caller) {
  const organizationId = requireString(payload, "organizationId");
  const id = requireString(payload, "id");
  const fields = agentFields(payload);
  requireMember(organizationId, caller.uid);
  return inTransaction(() => {
    const stored = findAgent(id);
    if (!stored) fail("not-found", "There is no agent with this id");
    if (stored.organizationId !== organizationId)
      fail("permission-denied", "This agent belongs to another organization");
    if (stored.ownerId !== caller.uid) fail("permission-denied", "Only the agent's maker may change it");
    const agent = { ...stored, record: { ...stored.record, ...fields } };
    saveAgent(agent, Date.now());
    return { success: true, character: characterOf(agent) };
  });
}
