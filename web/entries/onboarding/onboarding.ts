// The onboarding's choices and what each step keeps in local storage.
export const SETUP_TYPE_KEY = 'onboarding_setup_type';
export const DEFAULT_CHANNELS_KEY = 'selected_default_channels';

export type SetupType = 'integrate' | 'standalone';

export interface DefaultChannel {
  id: string;
  name: string;
  description: string;
  icon: string;
}

export const DEFAULT_CHANNELS: readonly DefaultChannel[] = [
  { id: 'general', name: 'General', description: 'Team-wide announcements and work-based matters', icon: '👋' },
  { id: 'announcements', name: 'Announcements', description: 'Important updates and company news', icon: '📢' },
  { id: 'standup', name: 'Daily Standup', description: 'Daily team updates and progress tracking', icon: '🌅' },
  { id: 'ideas', name: 'Ideas & Innovation', description: 'Share and discuss new ideas and innovations', icon: '💡' },
  { id: 'celebrations', name: 'Celebrations', description: 'Team wins, milestones, and celebrations', icon: '🎉' },
  { id: 'feedback', name: 'Feedback', description: 'Share and collect team feedback', icon: '🎯' },
];

/** The selection after a click on `id`: added at the end when absent, removed when present. */
export function toggleChoice(selection: readonly string[], id: string): string[] {
  return selection.includes(id) ? selection.filter((chosen) => chosen !== id) : [...selection, id];
}

export const onboardingPath = (organizationId: string, step: '' | 'channels' | 'ai-channels') =>
  `/${organizationId}/app/onboarding${step ? `/${step}` : ''}`;
