// The profile page's own icons, drawn like the core's set.
import { icon } from '../../core/ui/icons';

const square = (size: number) => ({ width: size, height: size, viewBox: '0 0 24 24' });

export const PencilIcon = icon('PencilIcon', {
  ...square(18),
  shapes: [['path', { d: 'M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4' }]],
});
export const PeopleIcon = icon('PeopleIcon', {
  ...square(20),
  shapes: [
    ['circle', { cx: 9, cy: 8, r: 3.5 }],
    [
      'path',
      { d: 'M2.5 20c.8-3.6 3.3-5.5 6.5-5.5s5.7 1.9 6.5 5.5M16 4.8a3.5 3.5 0 010 6.4M18 14.8c1.8.8 3 2.5 3.5 5.2' },
    ],
  ],
});
export const ExitIcon = icon('ExitIcon', {
  ...square(20),
  shapes: [['path', { d: 'M14 4h4a2 2 0 012 2v12a2 2 0 01-2 2h-4M10 16l-4-4 4-4M6 12h10' }]],
});
export const TrashIcon = icon('TrashIcon', {
  ...square(20),
  shapes: [['path', { d: 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13' }]],
});
export const DocumentIcon = icon('DocumentIcon', {
  ...square(20),
  shapes: [['path', { d: 'M7 3h7l5 5v13H7zM14 3v5h5M10 13h6M10 17h6' }]],
});
export const CameraIcon = icon('CameraIcon', {
  ...square(14),
  shapes: [
    ['path', { d: 'M4 8h3l2-3h6l2 3h3v11H4z' }],
    ['circle', { cx: 12, cy: 13, r: 3.5 }],
  ],
});
export const PuzzleIcon = icon('PuzzleIcon', {
  ...square(20),
  shapes: [
    [
      'path',
      {
        d: 'M5 8h3.5a2 2 0 1 1 4 0H16v3.5a2 2 0 1 1 0 4V19h-3.5a2 2 0 1 0-4 0H5v-3.5a2 2 0 1 0 0-4z',
      },
    ],
  ],
});
