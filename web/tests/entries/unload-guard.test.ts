// The leave prompt on reload or window close: asked exactly while there are unsaved changes, and
// no longer once the editor is gone.
import { describe, expect, it } from 'vitest';
import { guardUnload } from '../../entries/composables/unload-guard';

const leave = () => {
  const event = new Event('beforeunload', { cancelable: true }) as BeforeUnloadEvent;
  window.dispatchEvent(event);
  return event.defaultPrevented;
};

describe('guardUnload', () => {
  it.each([
    [true, true],
    [false, false],
  ])('with unsaved changes %s asks %s', (changes, asks) => {
    const remove = guardUnload(() => changes);
    expect(leave()).toBe(asks);
    remove();
  });

  it('stops asking once removed', () => {
    const remove = guardUnload(() => true);
    remove();
    expect(leave()).toBe(false);
  });
});
