// Deletion behind a toast that can undo it: the deletion runs when the toast's time is up or on
// "Dismiss", at most once, and never after "Undo". The timer is the page's, so leaving the screen
// does not cancel it.
import { deletingMessage } from './properties';

export const DELETE_DELAY_MS = 3500;

export interface UndoToastButton {
  text: string;
  role?: string;
  handler: () => void;
}

export interface UndoToast {
  message: string;
  duration: number;
  color: string;
  buttons: UndoToastButton[];
}

export interface PendingDeletion {
  /** Resolves once the deletion ran (true) or was cancelled (false). */
  settled: Promise<boolean>;
  dismiss: () => void;
  undo: () => void;
}

/**
 * Shows the toast through `present` and schedules `remove`. `remove` failing settles the
 * deletion as not done and passes the error to `onError`.
 */
export function deleteWithUndo(
  title: string | null | undefined,
  remove: () => Promise<void>,
  present: (toast: UndoToast) => Promise<{ dismiss: () => Promise<unknown> } | void>,
  onError: (error: unknown) => void,
): PendingDeletion {
  let started = false;
  let settle: (done: boolean) => void = () => undefined;
  const settled = new Promise<boolean>((resolve) => (settle = resolve));
  let shown: { dismiss: () => Promise<unknown> } | void;

  const run = () => {
    // Set before the first await: the button and the timer may both start it.
    if (started) return;
    started = true;
    clearTimeout(timer);
    remove().then(
      () => settle(true),
      (error: unknown) => {
        onError(error);
        settle(false);
      },
    );
  };
  const undo = () => {
    if (started) return;
    started = true;
    clearTimeout(timer);
    settle(false);
  };
  const timer = setTimeout(run, DELETE_DELAY_MS);
  const closeToast = () => shown?.dismiss().catch(() => undefined);

  present({
    message: deletingMessage(title),
    duration: DELETE_DELAY_MS,
    color: 'dark',
    buttons: [
      {
        text: 'Dismiss',
        handler: () => {
          run();
          void closeToast();
        },
      },
      { text: 'Undo', role: 'cancel', handler: undo },
    ],
  })
    .then((toast) => (shown = toast))
    .catch(onError);

  return { settled, dismiss: run, undo };
}
