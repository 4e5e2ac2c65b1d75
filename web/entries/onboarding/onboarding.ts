// The onboarding's choices and what each step keeps in local storage.
import type { Label } from '../../core/store/types';
import { getDefaultLabel, isDuplicateLabelName, type ChannelRecord } from '../channels/channel';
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

/**
 * The channel records to create for the chosen defaults, in the order chosen; one whose name the
 * organization already has is left out, so going back and continuing again creates nothing twice.
 */
export function defaultChannelRecords(
  ids: readonly string[],
  uid: string,
  organizationId: string,
  existing: readonly Pick<Label, 'id' | 'name' | 'organizationId'>[],
): ChannelRecord[] {
  return ids.flatMap((id) => {
    const channel = DEFAULT_CHANNELS.find((candidate) => candidate.id === id);
    if (!channel) return [];
    const record = {
      ...getDefaultLabel(uid, organizationId),
      name: channel.name,
      description: channel.description,
      emoji: channel.icon,
    };
    return isDuplicateLabelName(record, existing) ? [] : [record];
  });
}
