// Note templates, the daily-update template and the title tokens of channel templates.
import type { JSONContent } from '@tiptap/core';

export interface NoteTemplate {
  label: string;
  id: string;
  /** A document, or HTML text (parsed through the sanitiser like any other text). */
  content: JSONContent | string;
}

const QUESTION_COLOR = 'text-kimberly';

function question(text: string): JSONContent {
  return {
    type: 'paragraph',
    content: [
      { type: 'text', text, marks: [{ type: 'bold' }, { type: 'highlight', attrs: { color: QUESTION_COLOR } }] },
    ],
  };
}

function emptyList(): JSONContent {
  return {
    type: 'bulletList',
    attrs: { tight: true },
    content: [{ type: 'listItem', content: [{ type: 'paragraph' }] }],
  };
}

function questions(...texts: string[]): JSONContent {
  return { type: 'doc', content: texts.flatMap((text) => [question(text), emptyList()]) };
}

export const NOTE_TEMPLATES: readonly NoteTemplate[] = [
  {
    label: '🗒️ Blank note',
    id: 'blank',
    content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: '\u200B' }] }] },
  },
  {
    label: '🪞 Reflect on experience',
    id: 'reflection',
    content: questions(
      'Describe what happened?',
      'What were you thinking and feeling?',
      'Evaluate what was good and bad about the experience?',
      'Analyse what was really going on?',
      'What can be concluded from all this?',
      'If the situation arose again, what would you do?',
    ),
  },
  { label: '🎉 Share success', id: 'success', content: questions('Describe your success:', 'Why is this important:') },
  {
    label: '👨💻 Meeting minutes',
    id: 'meeting',
    content:
      '<p>What happened in the meeting?</p><ul><li><p></p></li></ul><p>Action points?</p><ul><li><p></p></li></ul>',
  },
  {
    label: '✅ Provide feedback',
    id: 'feedback',
    content: questions('What do I appreciate?', 'What would I like to see improved?'),
  },
  { label: '🎯 Set a goal', id: 'goal', content: questions('What is your goal?', 'Steps to achieve this goal:') },
];

type Piece = [text: string, color: string];

const DAILY_QUESTIONS: readonly Piece[][] = [
  [
    ['How do you ', 'text-kimberly'],
    ['feel ', 'text-orange'],
    ['today?', 'text-kimberly'],
  ],
  [
    ['What are your ', 'text-kimberly'],
    ['victories', 'text-caribic'],
    ['?', 'text-kimberly'],
  ],
  [
    ['What are your ', 'text-kimberly'],
    ['priorities', 'text-heliotrope'],
    ['?', 'text-kimberly'],
  ],
  [
    ['Do you need any', 'text-kimberly'],
    [' help', 'text-azure'],
    ['?', 'text-kimberly'],
  ],
  [
    ['Positive surprises', 'text-gold'],
    ['? ', 'text-kimberly'],
    [' Gratefulness', 'text-barbie'],
    ['? ', 'text-kimberly'],
  ],
];

/** The starting content of a new daily update. */
export function dailyUpdateTemplate(): JSONContent {
  return {
    type: 'doc',
    content: DAILY_QUESTIONS.flatMap((pieces) => [
      {
        type: 'paragraph',
        content: pieces.map(([text, color]) => ({
          type: 'text',
          text,
          marks: [{ type: 'highlight', attrs: { color } }],
        })),
      },
      emptyList(),
    ]),
  };
}

const SHORT_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** The ISO 8601 week of the year (weeks start on Monday; week 1 holds the year's first Thursday). */
export function isoWeek(date: Date): number {
  const day = new Date(Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()));
  const weekday = day.getUTCDay() || 7;
  day.setUTCDate(day.getUTCDate() + 4 - weekday);
  const yearStart = new Date(Date.UTC(day.getUTCFullYear(), 0, 1));
  return Math.ceil(((day.getTime() - yearStart.getTime()) / 86_400_000 + 1) / 7);
}

/** A channel template title with its tokens replaced from the given (local) date, every occurrence. */
export function replaceTitleTokens(title: string, now: Date = new Date()): string {
  const values: Record<string, string> = {
    '{YYYY}': String(now.getFullYear()),
    '{MMM}': SHORT_MONTHS[now.getMonth()]!,
    '{DD}': String(now.getDate()).padStart(2, '0'),
    '{WW}': String(isoWeek(now)).padStart(2, '0'),
    '{Q}': String(Math.floor(now.getMonth() / 3) + 1),
    '{title}': '',
  };
  return title.replace(/\{(?:YYYY|MMM|DD|WW|Q|title)\}/g, (token) => values[token]!);
}
