// Waits for a state the page reaches by itself: polls `check` until it gives a truthy value and
// returns it. The deadline only catches a state that never comes.
import assert from 'node:assert/strict';

export async function until(check, what, { interval = 200 } = {}) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
