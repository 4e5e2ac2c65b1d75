// A goal as the goals client stores it and the AI's goal report tool makes it.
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
