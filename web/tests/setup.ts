import { afterEach } from 'vitest';
import { resetSharedStates } from '../shell/state/shared';

afterEach(() => resetSharedStates());
