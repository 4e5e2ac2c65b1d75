import { describe, expect, it, vi } from 'vitest';
import { initializeService } from '../core/gateway/service';
import { publishConfig } from './config-fixture';

describe('service connection', () => {
  it('connects every client to the emulators once, however often it is called', async () => {
    const config = publishConfig();
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const [first, second] = await Promise.all([initializeService(config), initializeService(config)]);
    const third = await initializeService(config);
    expect(log.mock.calls.filter(([line]) => line === 'Using emulator')).toHaveLength(1);
    expect(second.functions).toBe(first.functions);
    expect(third.auth).toBe(first.auth);
    expect(first.auth.emulatorConfig).toMatchObject({ host: 'localhost', port: 9099 });
    // The default-region client used by surveys must not reach the real service either.
    const origin = (functions: unknown) => (functions as { emulatorOrigin?: string }).emulatorOrigin;
    expect(origin(first.functions)).toBe('http://localhost:5005');
    expect(origin(first.surveysFunctions)).toBe('http://localhost:5005');
    expect((first.functions as unknown as { region: string }).region).toBe('europe-west3');
    expect((first.surveysFunctions as unknown as { region: string }).region).toBe('us-central1');
    log.mockRestore();
  });
});
