// Pull to refresh: a failing step stops the later ones, is reported, and the spinner still ends.
import { describe, expect, it } from 'vitest';
import { refreshInOrder } from '../../entries/composables/page-refresh';

describe('pull to refresh', () => {
  it.each([
    ['every step runs in order', null, ['reload', 'page', 'reactions']],
    ['a failed reload stops the page step and the reactions', 'reload', ['reload']],
    ['a failed page step stops the reactions', 'page', ['reload', 'page']],
  ] as const)('%s', async (_name, failing, ran) => {
    const log: string[] = [];
    const errors: unknown[] = [];
    let completed = 0;
    const step = (name: string) => async () => {
      await Promise.resolve();
      log.push(name);
      if (name === failing) throw new Error(`${name} failed`);
    };
    await refreshInOrder(
      [step('reload'), step('page'), step('reactions')],
      async () => void (completed += 1),
      (error) => errors.push(error),
    );
    expect(log).toEqual(ran);
    expect(completed).toBe(1);
    expect(errors.map((error) => (error as Error).message)).toEqual(failing ? [`${failing} failed`] : []);
  });
});
