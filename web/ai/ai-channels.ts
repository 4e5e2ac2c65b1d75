// The onboarding step that lets the AI suggest channels from the user's role: the request's two
// messages, the reading of the reply and the stored selection.
export const PREVIOUS_SELECTION_KEY = 'selected_default_channels';
export const AI_SELECTION_KEY = 'selected_ai_channels';
export const CHANNELS_MODEL = 'o1-mini';

export interface AiChannelSuggestion {
  id: string;
  name: string;
  description: string;
  category: string;
  template: unknown;
  templateTitle: string;
  period: unknown;
  emoji: string;
}

export function channelSuggestionId(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]/g, '');
}

export function readPreviousSelection(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) throw new Error('not a list');
    return value.filter((id): id is string => typeof id === 'string');
  } catch (error) {
    console.error('Failed to parse previously selected channels:', error);
    return [];
  }
}

export function channelsSystemPrompt(previous: readonly string[]): string {
  return [
    'You are part of Ostrelle - app to help people write more about work.',
    "Your task is to suggest channels (labels) based on the user's role and needs.",
    '',
    'Each channel should have:',
    '- A descriptive name',
    '- A clear purpose (description)',
    '- An emoji that fits the channel',
    '- An optional template for structured updates',
    '- An optional template title with placeholders',
    '',
    'Template guidelines:',
    "- Write the template in the rich-text editor's HTML or JSON document form.",
    '- Title placeholders: {USERNAME}, {MMM}, {YYYY} and {QQ}.',
    '- Use a heading followed by a list with one empty item, for example:',
    '<h3>Goals:</h3><ul><li><p></p></li></ul><h3>Succes:</h3><ul><li><p></p></li></ul>',
    '',
    'Format your response as a JSON object with categories and their labels:',
    JSON.stringify(
      {
        categories: [
          {
            title: 'Category title',
            labels: [
              {
                name: 'channel',
                description: 'What the channel is for',
                emoji: '📌',
                template: '<h3>Goals:</h3><ul><li><p></p></li></ul>',
                templateTitle: '{USERNAME} - {MMM} {YYYY}',
                period: 7,
              },
            ],
          },
        ],
      },
      null,
      2,
    ),
    '',
    'Important:',
    '1. Use single-word channel names without spaces (for example prefer product over product development)',
    '2. Keep names concise and clear',
    `4. Generate channels that complement these existing channels: ${previous.join(', ')}`,
    '5. Avoid duplicating existing channels',
    '6. Focus on role-specific channels that add value to the existing selection',
  ].join('\n');
}

export function channelsUserPrompt(input: string, previous: readonly string[]): string {
  return `User input: ${input}\n\nAlready selected channels: ${previous.join(', ')}\n\nPlease suggest additional channels that would complement the existing selection and be specifically useful for our user.`;
}

/** The suggestions of a reply, flattened in category order; null when the reply is not usable. */
export function parseChannelSuggestions(reply: string): AiChannelSuggestion[] | null {
  const text = reply.replace('```json', '').replace('```', '').replace('`', '');
  try {
    const parsed = JSON.parse(text) as { categories?: unknown };
    if (!Array.isArray(parsed.categories)) throw new Error('The reply has no categories');
    return parsed.categories.flatMap((category: { title?: unknown; labels?: unknown }) => {
      if (!Array.isArray(category.labels)) throw new Error('A category has no labels');
      return category.labels.map((label: Record<string, unknown>) => {
        const name = String(label.name ?? '');
        return {
          id: channelSuggestionId(name),
          name,
          description: String(label.description ?? ''),
          category: String(category.title ?? ''),
          template: label.template ?? '',
          templateTitle: String(label.templateTitle ?? ''),
          period: label.period ?? null,
          emoji: String(label.emoji ?? ''),
        };
      });
    });
  } catch (error) {
    console.error('Failed to parse AI response:', error);
    return null;
  }
}

/** The stored choice: each id once, the previous selection first. */
export function combinedSelection(previous: readonly string[], picked: readonly string[]): string[] {
  return [...new Set([...previous, ...picked])];
}
