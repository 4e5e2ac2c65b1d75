// The task screens' icons, drawn like the UI kit's.
import { defineComponent, h } from 'vue';
import { icon } from '../../core/ui/icons';

const square = (size: number) => ({ width: size, height: size, viewBox: '0 0 24 24' });

export const FlagIcon = icon('FlagIcon', {
  ...square(16),
  filled: true,
  shapes: [['path', { d: 'M5 3h1.5v18H5zM7 4h11l-2.5 4.5L18 13H7z' }]],
});
export const FlagOutlineIcon = icon('FlagOutlineIcon', {
  ...square(16),
  shapes: [['path', { d: 'M5.5 21V3.5M5.5 4.5h12l-2.5 4 2.5 4h-12' }]],
});
export const CalendarIcon = icon('CalendarIcon', {
  ...square(16),
  shapes: [
    ['rect', { x: 3.5, y: 5, width: 17, height: 15, rx: 2.5 }],
    ['path', { d: 'M3.5 10h17M8 3v4M16 3v4' }],
  ],
});
export const TagIcon = icon('TagIcon', {
  ...square(16),
  shapes: [
    ['path', { d: 'M3.5 12.3V4.5a1 1 0 0 1 1-1h7.8l8.2 8.2a1.5 1.5 0 0 1 0 2.1l-6.1 6.1a1.5 1.5 0 0 1-2.1 0z' }],
    ['circle', { cx: 8, cy: 8, r: 1.4 }],
  ],
});
export const SparkleIcon = icon('SparkleIcon', {
  ...square(20),
  filled: true,
  shapes: [
    [
      'path',
      {
        d: 'M10 2l1.8 5.2L17 9l-5.2 1.8L10 16l-1.8-5.2L3 9l5.2-1.8zM18 14l.9 2.1L21 17l-2.1.9L18 20l-.9-2.1L15 17l2.1-.9z',
      },
    ],
  ],
});
export const PaletteIcon = icon('PaletteIcon', {
  ...square(16),
  shapes: [
    [
      'path',
      {
        d: 'M12 3a9 9 0 1 0 0 18c1.2 0 1.8-.8 1.8-1.7 0-1.3-1.2-1.6-1.2-2.8 0-1 .8-1.5 1.8-1.5H17a4 4 0 0 0 4-4C21 6.4 17 3 12 3z',
      },
    ],
    ['circle', { cx: 7.5, cy: 11, r: 1 }],
    ['circle', { cx: 10, cy: 7, r: 1 }],
    ['circle', { cx: 15, cy: 7.5, r: 1 }],
  ],
});
export const TrashIcon = icon('TrashIcon', {
  ...square(16),
  shapes: [['path', { d: 'M4 7h16M9 7V4.5h6V7M6.5 7l1 13h9l1-13M10 11v5M14 11v5' }]],
});
export const AddCircleIcon = icon('AddCircleIcon', {
  ...square(18),
  shapes: [
    ['circle', { cx: 12, cy: 12, r: 9 }],
    ['path', { d: 'M12 8v8M8 12h8' }],
  ],
});
export const RemoveCircleIcon = icon('RemoveCircleIcon', {
  ...square(18),
  shapes: [
    ['circle', { cx: 12, cy: 12, r: 9 }],
    ['path', { d: 'M8 12h8' }],
  ],
});
export const PersonIcon = icon('PersonIcon', {
  ...square(16),
  shapes: [
    ['circle', { cx: 12, cy: 8, r: 4 }],
    ['path', { d: 'M4.5 20.5c0-4 3.4-6.5 7.5-6.5s7.5 2.5 7.5 6.5' }],
  ],
});
export const PencilIcon = icon('PencilIcon', {
  ...square(14),
  shapes: [['path', { d: 'M4 20l1-4L16 5l3 3L8 19zM14 7l3 3' }]],
});
export const ArrowUpIcon = icon('ArrowUpIcon', { ...square(16), shapes: [['path', { d: 'M12 19V5M6 11l6-6 6 6' }]] });

// A neutral mark for tasks mirrored from Jira: two overlapping diamonds in blue.
export const JiraLogo = defineComponent({
  name: 'JiraLogo',
  setup() {
    return () =>
      h(
        'svg',
        { xmlns: 'http://www.w3.org/2000/svg', viewBox: '0 0 24 24', width: 14, height: 14, 'aria-label': 'Jira' },
        [
          h('path', { d: 'M12 2l5 5-5 5-5-5z', fill: '#2684FF' }),
          h('path', { d: 'M12 12l5 5-5 5-5-5z', fill: '#0052CC' }),
        ],
      );
  },
});
