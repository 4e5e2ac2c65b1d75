// The parts of the INIT_APP reply the store itself reads. The service sends more; the
// store keeps every field untouched.
import type { ServiceTimestamp } from '../model/work-items';

export type Loose = Record<string, unknown>;

export interface Widget extends Loose {
  id: string;
  ownerId?: string;
  createdAt?: ServiceTimestamp;
  attributes?: Loose & { daily?: Loose & { type?: string } };
  properties?: Loose & { WORK?: Loose & { assignee?: { value?: string[] } } };
}

export interface SearchHit<T = Widget> {
  document: T;
  highlight: Loose;
  text_match: number;
}

export interface SearchResult<T = Widget> extends Loose {
  results: Array<Loose & { hits: SearchHit<T>[]; found?: number; page?: number; facet_counts?: unknown[] }>;
}

export interface Label extends Loose {
  id: string;
  name?: string;
  emoji?: string;
  visibility?: string;
  members?: string[];
  ownerId?: string;
  organizationId?: string;
  createdAt?: ServiceTimestamp;
}

export interface Organization extends Loose {
  id: string;
  name?: string;
  integrations?: unknown[];
}

export interface Collaborator extends Loose {
  uid: string;
  displayName?: string;
  inAppReview?: unknown;
}

export interface DailyProfile extends Loose {
  labelsState?: Record<string, { lastViewed: unknown }>;
}

export interface DailyReply extends Loose {
  activeOrganization?: Organization | null;
  organizations?: Organization[];
  organizationDailyAttributes?: Loose & { coreBehaviour?: Loose[] };
  posts?: Widget[];
  scheduledWorkspaces?: Array<Loose & { _widgetsData?: SearchResult }>;
  tasks?: SearchResult;
  labels?: Label[];
  goals?: Widget[];
  collaborators?: Collaborator[];
  collaboratorsIntegrations?: Loose;
  dailyProfile?: DailyProfile;
  notifications?: Array<Loose & { type?: string }>;
  ai?: Loose & { advanced_tools?: unknown[] };
  prompts?: Record<string, string>;
  membersActivityStats?: unknown;
  aiChatSearch?: unknown;
}

export interface DailyAppState {
  initialized: boolean;
  actual: DailyReply;
  lastRefreshAt: number | null;
}
