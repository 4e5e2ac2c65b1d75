// The overview's marks and small icons. Our own drawings; Slack's mark is the core's.
import { defineComponent, h } from 'vue';
import { icon } from '../../core/ui/icons';

const square = (size: number) => ({ width: size, height: size, viewBox: '0 0 24 24' });

export const CheckCircleIcon = icon('CheckCircleIcon', {
  ...square(18),
  shapes: [
    ['circle', { cx: 12, cy: 12, r: 9 }],
    ['path', { d: 'M8 12.5l2.5 2.5L16 9.5' }],
  ],
});
export const SpeechBubbleIcon = icon('SpeechBubbleIcon', {
  ...square(16),
  shapes: [['path', { d: 'M4 5h16v10H9l-5 4z' }]],
});
export const OpenOutsideIcon = icon('OpenOutsideIcon', {
  ...square(16),
  shapes: [['path', { d: 'M14 4h6v6M20 4l-9 9M18 14v6H4V6h6' }]],
});

function mark(name: string, children: () => ReturnType<typeof h>[]) {
  return defineComponent({
    name,
    setup: () => () =>
      h('svg', { xmlns: 'http://www.w3.org/2000/svg', viewBox: '0 0 24 24', 'aria-hidden': 'true' }, children()),
  });
}

// A four-pointed spark for the assistant platform.
export const HalvornMark = mark('HalvornMark', () => [
  h('path', {
    d: 'M12 2c.8 5.2 4.8 9.2 10 10-5.2.8-9.2 4.8-10 10-.8-5.2-4.8-9.2-10-10 5.2-.8 9.2-4.8 10-10z',
    fill: '#7E2DFC',
  }),
]);
export const JiraMark = mark('JiraMark', () => [
  h('path', { d: 'M12 2l5 5-5 5-5-5z', fill: '#2684FF' }),
  h('path', { d: 'M12 12l5 5-5 5-5-5z', fill: '#0052CC' }),
]);
export const TeamsMark = mark('TeamsMark', () => [
  h('rect', { x: 3, y: 5, width: 14, height: 14, rx: 3, fill: '#5B5FC7' }),
  h('path', { d: 'M7 9h6M10 9v7', stroke: '#fff', 'stroke-width': 2, 'stroke-linecap': 'round' }),
  h('circle', { cx: 19.5, cy: 8, r: 2.5, fill: '#7B83EB' }),
]);
