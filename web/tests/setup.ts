import { afterEach } from 'vitest';
import { resetSharedStates } from '../shell/store/shared';

afterEach(() => resetSharedStates());
