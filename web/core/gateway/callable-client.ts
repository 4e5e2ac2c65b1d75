// The subsystems' one way to the callables: the client of the shared connection. Tests hand in their own
// callable client instead.
import { callableClient, type CallableClient } from './callables';
import { initializeService } from './service';

let override: CallableClient | null = null;

export async function entriesClient(): Promise<CallableClient> {
  if (override) return override;
  return callableClient((await initializeService()).functions);
}

/** Tests only: every call of the entries and the task screens goes to this client until it is set back to null. */
export function useCallableClientForTests(client: CallableClient | null): void {
  override = client;
}
