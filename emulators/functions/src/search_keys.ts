// Scoped search keys: the search server accepts a key only if its HMAC matches the parent key, and
// ANDs the embedded filter into every query, so a member can only ever find what they may read.
import { createHmac } from "node:crypto";
import { settings } from "./settings";
import { nowSeconds } from "./time";
import { WIDGET_COLLECTION } from "./search_sync";

const AI_CHAT_COLLECTION = "aiChat";

export interface SearchToken {
  publicToken: string;
  expiresAt: number;
}

export function scopedSearchKey(parentKey: string, params: Record<string, unknown>): string {
  const json = JSON.stringify(params);
  const digest = createHmac("sha256", parentKey).update(json).digest("base64");
  return Buffer.from(digest + parentKey.slice(0, 4) + json).toString("base64");
}

// Backticks quote a value for the search filter language, so an id can never add a clause.
function quoted(value: string): string {
  return "`" + value.replace(/`/g, "") + "`";
}

// The search server refuses a key on any collection but the one it names.
function token(collection: string, filterBy: string): SearchToken {
  const expiresAt = nowSeconds() + settings.search.keyLifetimeSeconds;
  const params = { collection, filter_by: filterBy, expires_at: expiresAt };
  return { publicToken: scopedSearchKey(settings.search.parentKey, params), expiresAt };
}

// Entries and tasks: the organization's shared records and the caller's own private ones, outside
// the private channels the caller is not in. The channel's readers are indexed with each entry, so a
// change of its members reaches keys already handed out.
export function widgetSearchToken(organizationId: string, uid: string): SearchToken {
  const user = quoted(uid);
  return token(
    WIDGET_COLLECTION,
    `organizationId:=${quoted(organizationId)} && (permissions:=organization || ownerId:=${user})` +
      ` && (channelPrivate:=false || channelReaders:=${user})`,
  );
}

// AI chats are personal: only the caller's own in this organization.
export function aiChatSearchToken(organizationId: string, uid: string): SearchToken {
  return token(AI_CHAT_COLLECTION, `organizationId:=${quoted(organizationId)} && ownerId:=${quoted(uid)}`);
}
