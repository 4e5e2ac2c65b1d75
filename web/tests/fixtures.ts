// A callable client that holds each request until the test settles it, so a test can
// choose the order in which replies arrive (the real service cannot be made to).
import type { CallableClient, CallableName } from '../core/gateway/callables';

export interface HeldRequest {
  name: CallableName;
  data: Record<string, unknown>;
  resolve(reply: unknown): void;
  reject(error: unknown): void;
}

export function heldCallables(): CallableClient & { requests: HeldRequest[] } {
  const requests: HeldRequest[] = [];
  return {
    requests,
    call(name, data) {
      return new Promise((resolve, reject) => {
        requests.push({ name, data, resolve: (reply) => resolve({ data: reply }), reject });
      });
    },
  };
}

/** Lets every settled promise run its continuations. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
