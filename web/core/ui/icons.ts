// The icon set as inline SVG: no file to fetch, and strokes follow the current text colour.
import { defineComponent, h, type VNode } from 'vue';

type Shape = ['path' | 'circle' | 'rect' | 'line', Record<string, string | number>];

export interface IconDrawing {
  width: number;
  height: number;
  viewBox: string;
  shapes: Shape[];
  filled?: boolean;
}

export function icon(name: string, drawing: IconDrawing) {
  return defineComponent({
    name,
    setup() {
      return (): VNode =>
        h(
          'svg',
          {
            xmlns: 'http://www.w3.org/2000/svg',
            width: drawing.width,
            height: drawing.height,
            viewBox: drawing.viewBox,
            fill: drawing.filled ? 'currentColor' : 'none',
            stroke: drawing.filled ? 'none' : 'currentColor',
            'stroke-width': drawing.filled ? undefined : 1.5,
            'stroke-linecap': 'round',
            'stroke-linejoin': 'round',
            'aria-hidden': 'true',
          },
          drawing.shapes.map(([tag, attrs]) => h(tag, attrs)),
        );
    },
  });
}

const square = (size: number) => ({ width: size, height: size, viewBox: '0 0 24 24' });

export const PlusIcon = icon('PlusIcon', { ...square(16), shapes: [['path', { d: 'M12 5v14M5 12h14' }]] });
export const ChevronRightIcon = icon('ChevronRightIcon', { ...square(16), shapes: [['path', { d: 'M9 6l6 6-6 6' }]] });
export const ChevronDownIcon = icon('ChevronDownIcon', {
  ...square(20),
  filled: true,
  shapes: [
    [
      'path',
      { d: 'M6.3 9.3a1 1 0 0 1 1.4 0L12 13.6l4.3-4.3a1 1 0 1 1 1.4 1.4l-5 5a1 1 0 0 1-1.4 0l-5-5a1 1 0 0 1 0-1.4z' },
    ],
  ],
});
export const CheckIcon = icon('CheckIcon', { ...square(16), shapes: [['path', { d: 'M5 12.5l4.5 4.5L19 7.5' }]] });
export const CloseIcon = icon('CloseIcon', { ...square(16), shapes: [['path', { d: 'M6 6l12 12M18 6L6 18' }]] });

const bell = 'M6 9a6 6 0 1 1 12 0c0 4.5 2 6.5 2 6.5H4S6 13.5 6 9zM10 19a2 2 0 0 0 4 0';
export const InboxIcon = icon('InboxIcon', {
  width: 20,
  height: 22,
  viewBox: '0 0 24 24',
  shapes: [['path', { d: bell }]],
});
export const InboxFilledIcon = icon('InboxFilledIcon', {
  width: 20,
  height: 22,
  viewBox: '0 0 24 24',
  filled: true,
  shapes: [['path', { d: bell }]],
});
export const MicrophoneIcon = icon('MicrophoneIcon', {
  width: 20,
  height: 22,
  viewBox: '0 0 24 24',
  shapes: [
    ['rect', { x: 9, y: 3, width: 6, height: 11, rx: 3 }],
    ['path', { d: 'M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21' }],
  ],
});
export const AddPersonIcon = icon('AddPersonIcon', {
  ...square(22),
  shapes: [
    ['circle', { cx: 10, cy: 8, r: 4 }],
    ['path', { d: 'M3 20c0-3.9 3.1-7 7-7s7 3.1 7 7M19 8v6M16 11h6' }],
  ],
});
const page = 'M7 3h7l4 4v14H7a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z';
const pageLines = 'M9.5 11h5M9.5 14h5M9.5 17h3';
export const NotesIcon = icon('NotesIcon', {
  ...square(20),
  shapes: [
    ['path', { d: page }],
    ['path', { d: pageLines }],
  ],
});
export const NotesFilledIcon = icon('NotesFilledIcon', {
  ...square(20),
  filled: true,
  shapes: [
    [
      'path',
      {
        d: 'M7 3h7l4 4v14H7a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zm2.5 7.2a.8.8 0 0 0 0 1.6h5a.8.8 0 0 0 0-1.6zm0 3a.8.8 0 0 0 0 1.6h5a.8.8 0 0 0 0-1.6zm0 3a.8.8 0 0 0 0 1.6h3a.8.8 0 0 0 0-1.6z',
        'fill-rule': 'evenodd',
      },
    ],
  ],
});
export const PersonIcon = icon('PersonIcon', {
  ...square(20),
  shapes: [
    ['circle', { cx: 12, cy: 8, r: 4 }],
    ['path', { d: 'M5 20c0-3.9 3.1-7 7-7s7 3.1 7 7' }],
  ],
});
export const LinkIcon = icon('LinkIcon', {
  ...square(18),
  shapes: [
    ['path', { d: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1' }],
    ['path', { d: 'M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1' }],
  ],
});
const circleCheck: Shape[] = [
  ['circle', { cx: 12, cy: 12, r: 9 }],
  ['path', { d: 'M8 12.5l3 3 5-6' }],
];
export const TasksIcon = icon('TasksIcon', { ...square(20), shapes: circleCheck });
export const TasksFilledIcon = icon('TasksFilledIcon', {
  ...square(20),
  filled: true,
  shapes: [
    ['path', { d: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zm4.6 6.1l-5 6a1 1 0 0 1-1.5.1l-3-3 1.4-1.4 2.2 2.2 4.3-5.2z' }],
  ],
});
// Reports: a chart on a sheet; goals: a target.
const chart = 'M5 20V10M10 20V4M15 20v-7M20 20v-4';
export const ReportsIcon = icon('ReportsIcon', { ...square(20), shapes: [['path', { d: chart }]] });
export const ReportsFilledIcon = icon('ReportsFilledIcon', {
  ...square(20),
  shapes: [['path', { d: chart, 'stroke-width': 3 }]],
});
const target: Shape[] = [
  ['circle', { cx: 12, cy: 12, r: 9 }],
  ['circle', { cx: 12, cy: 12, r: 5 }],
];
export const GoalsIcon = icon('GoalsIcon', {
  ...square(20),
  shapes: [...target, ['circle', { cx: 12, cy: 12, r: 1 }]],
});
export const GoalsFilledIcon = icon('GoalsFilledIcon', {
  ...square(20),
  shapes: [...target, ['circle', { cx: 12, cy: 12, r: 2, fill: 'currentColor' }]],
});
const cog =
  'M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7zM19.4 13.5l1.6 1.2-2 3.4-1.9-.7a7 7 0 0 1-1.7 1l-.3 2h-4l-.3-2a7 7 0 0 1-1.7-1l-1.9.7-2-3.4 1.6-1.2a7 7 0 0 1 0-2L3 10.3l2-3.4 1.9.7a7 7 0 0 1 1.7-1l.3-2h4l.3 2a7 7 0 0 1 1.7 1l1.9-.7 2 3.4-1.6 1.2a7 7 0 0 1 0 2z';
export const SettingsIcon = icon('SettingsIcon', { ...square(20), shapes: [['path', { d: cog }]] });
export const SettingsFilledIcon = icon('SettingsFilledIcon', {
  ...square(20),
  filled: true,
  shapes: [['path', { d: cog, 'fill-rule': 'evenodd' }]],
});
export const FilterIcon = icon('FilterIcon', { ...square(16), shapes: [['path', { d: 'M4 7h16M7 12h10M10 17h4' }]] });
export const MagnifierIcon = icon('MagnifierIcon', {
  ...square(18),
  shapes: [
    ['circle', { cx: 11, cy: 11, r: 6.5 }],
    ['path', { d: 'M16 16l4.5 4.5' }],
  ],
});
export const BackChevronIcon = icon('BackChevronIcon', { ...square(20), shapes: [['path', { d: 'M15 5l-7 7 7 7' }]] });
export const MenuIcon = icon('MenuIcon', {
  width: 20,
  height: 18,
  viewBox: '0 0 20 18',
  shapes: [['path', { d: 'M2 3h16M2 9h16M2 15h10' }]],
});

// The Slack mark in its own four colours.
export const SlackLogo = defineComponent({
  name: 'SlackLogo',
  setup() {
    const part = (d: string, fill: string) => h('path', { d, fill });
    return () =>
      h('svg', { xmlns: 'http://www.w3.org/2000/svg', viewBox: '0 0 512 512', 'aria-hidden': 'true' }, [
        part('M107 323a54 54 0 1 1-54-54h54zm27 0a54 54 0 0 1 108 0v135a54 54 0 1 1-108 0z', '#E01E5A'),
        part('M188 107a54 54 0 1 1 54-54v54zm0 27a54 54 0 0 1 0 108H53a54 54 0 1 1 0-108z', '#36C5F0'),
        part('M405 188a54 54 0 1 1 54 54h-54zm-27 0a54 54 0 0 1-108 0V53a54 54 0 1 1 108 0z', '#2EB67D'),
        part('M324 405a54 54 0 1 1-54 54v-54zm0-27a54 54 0 0 1 0-108h135a54 54 0 1 1 0 108z', '#ECB22E'),
      ]);
  },
});
