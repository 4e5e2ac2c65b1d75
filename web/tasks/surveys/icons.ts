// The surveys' mark in the navigation: a clipboard with ticked lines.
import { icon } from '../../core/ui/icons';

const board = 'M9 4h6v3H9zM8 5.5H6.5a1 1 0 0 0-1 1V20a1 1 0 0 0 1 1h11a1 1 0 0 0 1-1V6.5a1 1 0 0 0-1-1H16';
export const SurveysIcon = icon('SurveysIcon', {
  width: 20,
  height: 20,
  viewBox: '0 0 24 24',
  shapes: [
    ['path', { d: board }],
    ['path', { d: 'M8.5 12l1.2 1.2 2-2.2M13.5 12h2.5M8.5 16.5l1.2 1.2 2-2.2M13.5 16.5h2.5' }],
  ],
});
export const SurveysFilledIcon = icon('SurveysFilledIcon', {
  width: 20,
  height: 20,
  viewBox: '0 0 24 24',
  filled: true,
  shapes: [
    [
      'path',
      {
        d: 'M9 3.2h6a.8.8 0 0 1 .8.8v.7h1.7A1.8 1.8 0 0 1 19.3 6.5V20a1.8 1.8 0 0 1-1.8 1.8h-11A1.8 1.8 0 0 1 4.7 20V6.5a1.8 1.8 0 0 1 1.8-1.8h1.7V4a.8.8 0 0 1 .8-.8zm.6 8.2l-1.1 1.1 1.2 1.2a.8.8 0 0 0 1.1 0l2-2.2-1.1-1-1.5 1.6zm3.9-.2v1.6H16v-1.6zm-3.9 4.7l-1.1 1.1 1.2 1.2a.8.8 0 0 0 1.1 0l2-2.2-1.1-1-1.5 1.6zm3.9-.2v1.6H16v-1.6z',
        'fill-rule': 'evenodd',
      },
    ],
  ],
});
