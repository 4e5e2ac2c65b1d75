// The integrations overview's four cards, in their order.
import type { Component } from 'vue';
import { SlackLogo } from '../../core/ui/icons';
import { HalvornMark, JiraMark, TeamsMark } from './icons';

export interface IntegrationCardText {
  key: 'halvorn' | 'slack' | 'jira' | 'teams';
  title: string;
  description: string;
  icon: Component;
  features: string[];
  howItWorks?: string;
}

export const INTEGRATION_CARDS: readonly IntegrationCardText[] = [
  {
    key: 'halvorn',
    title: 'Halvorn',
    description:
      'Create custom AI agents suited for your specific problems or browse already made agents. They learn from previous conversations and can use an uploaded knowledge base.',
    icon: HalvornMark,
    features: [
      'Access and search through all team daily updates in one place',
      'Chat with AI to uncover patterns and trends in team activities',
      'Get instant answers about team progress and blockers',
    ],
    howItWorks:
      "Ostrelle integrates with Halvorn, providing AI-driven insights from your team's updates. Enable to access a chat interface for querying team progress, uncovering trends, and making informed decisions—all within Halvorn.",
  },
  {
    key: 'slack',
    title: 'Slack',
    description:
      'Write your daily standups directly from the Slack app using either forms or chat. These standups are then sent to the Ostrelle app for seamless tracking and better team collaboration.',
    icon: SlackLogo,
    features: [],
  },
  {
    key: 'jira',
    title: 'Jira',
    description:
      'Sync all your tasks from any Jira project to Ostrelle for seamless tracking. Get real-time updates from Ostrelle directly into Jira, ensuring your team stays informed and aligned.',
    icon: JiraMark,
    features: [],
  },
  {
    key: 'teams',
    title: 'Teams',
    description:
      'Write daily standups from Microsoft Teams using chat. These are sent to Ostrelle for seamless tracking and better collaboration.',
    icon: TeamsMark,
    features: [],
  },
];
