// The assistant chat's quick actions, in the order they are shown.
export interface QuickAction {
  id: string;
  label: string;
  emoji: string;
  prompt: string;
}

export const QUICK_ACTIONS: readonly QuickAction[] = [
  {
    id: 'improve',
    label: 'Increase clarity',
    emoji: '✨',
    prompt: 'Please improve the writing of this note while maintaining its meaning. Focus on clarity and conciseness.',
  },
  { id: 'fix-grammar', label: 'Fix Grammar', emoji: '🔍', prompt: 'Please fix the grammar of this note.' },
  {
    id: 'key-points',
    label: 'Key Points',
    emoji: '💡',
    prompt: 'Please identify and list the most important key points and insights from this note.',
  },
  {
    id: 'summarize',
    label: 'Summarize',
    emoji: '📝',
    prompt: 'Please provide a clear and concise summary of the main points in this note, highlighting key takeaways.',
  },
  {
    id: 'action-plan',
    label: 'Action Plan',
    emoji: '🎯',
    prompt: 'Please create a structured action plan based on this note.',
  },
  {
    id: 'questions',
    label: 'Questions',
    emoji: '❓',
    prompt:
      'Please analyze this note and generate relevant questions that would help clarify or expand on the key points.',
  },
  {
    id: 'categorize',
    label: 'Categorize',
    emoji: '🏷️',
    prompt: 'Please analyze this note and organize the information into logical categories or themes.',
  },
  {
    id: 'next-steps',
    label: 'Next Steps',
    emoji: '👣',
    prompt: 'Based on this note, what are the most important next steps we should take?',
  },
];

export const AI_SUGGESTION_TABS = [
  { id: 'ai-assistant', label: 'AI Assistant' },
  { id: 'meetings', label: 'Meetings' },
] as const;

export type AiSuggestionTab = (typeof AI_SUGGESTION_TABS)[number]['id'];
