// The web client's own copy of the desktop shell's page API. Only this folder touches the
// shell's bridge object. Outside the shell every call rejects; none throws synchronously.

export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  metadata: { currentWindow: { label: string } };
}

declare global {
  interface Window {
    __OSTRELLE_DESKTOP__?: boolean;
    __OSTRELLE_BRIDGE__?: ShellBridge;
  }
}

export const NOT_IN_SHELL = 'Not running inside the desktop program';

function bridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__OSTRELLE_BRIDGE__;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = bridge();
  if (!shell) return Promise.reject(new Error(NOT_IN_SHELL));
  try {
    return shell.invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** The label of the window this page runs in, or undefined outside the shell. */
export function currentWindowLabel(): string | undefined {
  return bridge()?.metadata?.currentWindow?.label;
}

/** A stream of messages from a command; it crosses the bridge as an object holding its callback id. */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => undefined) {
    this.onmessage = onmessage;
    const shell = bridge();
    if (!shell) throw new Error(NOT_IN_SHELL);
    this.id = shell.transformCallback((message) => this.onmessage(message as T));
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export async function unlisten(event: string, eventId: number): Promise<void> {
  await invoke('plugin:event|unlisten', { event, eventId });
}

/** Subscribes to a shell event; resolves with the function that ends the subscription. */
export async function listen<T>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  target: unknown = { kind: 'Any' },
): Promise<UnlistenFn> {
  const shell = bridge();
  if (!shell) throw new Error(NOT_IN_SHELL);
  const callbackId = shell.transformCallback((message) => handler(message as ShellEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target, handler: callbackId });
  } catch (error) {
    shell.unregisterCallback(callbackId);
    throw error;
  }
  return async () => {
    shell.unregisterCallback(callbackId);
    await unlisten(event, eventId);
  };
}
