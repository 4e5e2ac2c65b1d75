// The entries' one way to the callables: the client of the shared connection. Tests hand in their own
// callable client instead.
import { callableClient, type CallableClient } from '../shell/gateway/callables';
import { initializeService } from '../shell/gateway/service';

let override: CallableClient | null = null;

export async function entriesClient(): Promise<CallableClient> {
  if (override) return override;
  return callableClient((await initializeService()).functions);
}

/** Tests only: every entries call goes to this client until it is set back to null. */
export function useCallableClientForTests(client: CallableClient | null): void {
  override = client;
}
