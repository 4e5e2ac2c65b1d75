import { afterEach, vi } from 'vitest';
import { resetSharedStates } from '../core/store/shared';

afterEach(() => resetSharedStates());

// A wait ends when its state holds; its limit only catches a state that never comes. Vitest's own
// one-second limit measured the machine instead, and failed on loaded CI machines.
const waitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === 'number' ? options : { timeout: 20_000, ...options })) as typeof vi.waitFor;
