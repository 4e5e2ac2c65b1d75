// The client-wide error reporter: the console and, when it is on, the crash reporter.

const IGNORED_MESSAGES = new Set([
  'Initialization Failed. No Parent window found.',
  '"Keyboard" plugin is not implemented on web',
]);

type Capture = (error: unknown) => void;
let capture: Capture | null = null;

/** Called once the crash reporter has started. */
export function setCrashCapture(next: Capture | null): void {
  capture = next;
}

export function reportError(error: unknown): void {
  const message = error instanceof Error ? error.message : (error as { message?: unknown } | null)?.message;
  if (typeof message === 'string' && IGNORED_MESSAGES.has(message)) return;
  console.error(error);
  capture?.(error);
}
