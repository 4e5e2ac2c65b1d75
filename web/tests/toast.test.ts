import { describe, expect, it } from 'vitest';
import { showToast } from '../shell/toast';

describe('toast', () => {
  it('defaults to a 3 s success toast at the bottom, swiped vertically, with the caller\'s options last', async () => {
    const toast = await showToast('Saved', { color: 'danger' });
    expect(toast.tagName).toBe('ION-TOAST');
    expect({
      message: toast.message,
      duration: toast.duration,
      color: toast.color,
      position: toast.position,
      swipeGesture: toast.swipeGesture,
    }).toEqual({ message: 'Saved', duration: 3000, color: 'danger', position: 'bottom', swipeGesture: 'vertical' });
    await toast.dismiss();
  });
});
