// What the AI tools reach in other subsystems without importing them: the goals client and the
// calendar of a connected account. The owners offer them at start-up; until then a tool reads none.

export interface GoalSummary {
  goal?: string;
  benefits?: string;
  progressIndicator?: string;
  currentProgress?: number;
  nextStep?: string;
  feelings?: string;
}

export interface GoalRecord {
  id?: string;
  chatId: string;
  isManuallyUpdated: boolean;
  title: string;
  summary: GoalSummary;
  advice: string;
  encouragement: string;
  ownerId: string;
  organizationId: string;
  [field: string]: unknown;
}

export interface AiToolExtensions {
  /** Stores the goal and returns it, or null after its own failure toast. */
  createGoal: (goal: GoalRecord) => Promise<GoalRecord | null>;
  /** The connected account's calendars in the window, or null without a token. */
  calendarEvents: (startDate: string, endDate: string) => Promise<unknown>;
}

const offered: Partial<AiToolExtensions> = {};

export function offerAiToolExtensions(next: Partial<AiToolExtensions>): void {
  Object.assign(offered, next);
}

export function aiToolExtension<K extends keyof AiToolExtensions>(name: K): AiToolExtensions[K] | null {
  return offered[name] ?? null;
}
