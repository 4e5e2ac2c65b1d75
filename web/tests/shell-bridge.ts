import type { ShellBridge } from '../core/desktop/bridge';

// The shell's bridge as its contract describes it; the real one needs the desktop program.
export function installBridge(reply: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const callbacks = new Map<number, (message: unknown) => void>();
  let nextId = 1;
  const bridge: ShellBridge = {
    invoke: (cmd, args = {}) => {
      calls.push([cmd, args]);
      try {
        return Promise.resolve(reply(cmd, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback: (callback) => {
      callbacks.set(nextId, callback);
      return nextId++;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    metadata: { currentWindow: { label: 'main' } },
  };
  window.__OSTRELLE_BRIDGE__ = bridge;
  return { calls, callbacks };
}
