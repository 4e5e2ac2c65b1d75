// The parts of the INIT_APP reply the store itself reads. The service sends more; the
// store keeps every field untouched.

import type { ServiceTimestamp } from '../model/work-items';
import type { ChannelRecord, EntryRecord, MemberRecord, OrganizationRecord } from '../model/records';

/** Fields of a reply the store keeps without reading them. */
type Unread = { [field: string]: unknown };

export type Widget = EntryRecord;
export type Label = ChannelRecord;
export type Organization = OrganizationRecord;
export type Collaborator = MemberRecord;

export interface SearchHit<T = Widget> {
  document: T;
  highlight: Unread;
  text_match: number;
}

export interface SearchResult<T = Widget> extends Unread {
  results: Array<Unread & { hits: SearchHit<T>[]; found?: number; page?: number; facet_counts?: unknown[] }>;
}

/** The profile keeps its marks as `seconds`/`nanoseconds`; older ones have the service's own form. */
export type ViewedMark = { seconds: number; nanoseconds: number } | ServiceTimestamp;

export interface DailyProfile extends Unread {
  /** When the user last viewed each channel. */
  labelsState?: Record<string, { lastViewed?: ViewedMark }>;
}

export interface DailyReply extends Unread {
  activeOrganization?: Organization | null;
  organizations?: Organization[];
  organizationDailyAttributes?: Unread & { coreBehaviour?: Unread[] };
  posts?: Widget[];
  scheduledWorkspaces?: Array<Unread & { _widgetsData?: SearchResult }>;
  tasks?: SearchResult;
  labels?: Label[];
  goals?: Widget[];
  collaborators?: Collaborator[];
  collaboratorsIntegrations?: Unread;
  dailyProfile?: DailyProfile;
  notifications?: Array<Unread & { type?: string }>;
  ai?: Unread & { advanced_tools?: unknown[] };
  prompts?: Record<string, string>;
  membersActivityStats?: unknown;
  aiChatSearch?: unknown;
}

export interface DailyAppState {
  initialized: boolean;
  actual: DailyReply;
  lastRefreshAt: number | null;
}
